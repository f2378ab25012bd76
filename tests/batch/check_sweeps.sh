#!/bin/sh
# gst-batch sweeps of PER and BALL: each task's control file is the one a user would
# write by hand for its value, and its run is that run byte for byte; one gathered file
# and provenance record per value; status and the tally count by value; the refusals.
set -eu
bindir=$1 examples=$2
here=$(cd "$(dirname "$0")" && pwd)
schema=$here/../../docs/gst-batch-provenance.schema.json
fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
gb=$bindir/gst-batch
mkdir data
cp "$examples/data/NORTH.GST" "$examples/data/COAST.GST" "$examples/data/HIGHLAND.GST" data/

# The control file's name, the result's extension and the swept parameter of $1.
of_program() {
  case $1 in
    drevok) name=DREVOK.DAT ext=RES param=PER ;;
    fanlir) name=FANLIR.DAT ext=PER param=BALL ;;
  esac
}

# by_hand DIR PROGRAM CONTROL: runs PROGRAM in DIR (made fresh) on CONTROL, copied in
# under the program's name, with the table files linked as gst-batch links them.
by_hand() {
  mkdir "$1"
  of_program "$2"
  cp "$3" "$1/$name"
  for t in data/*.GST; do ln -s "$work/$t" "$1/"; done
  (cd "$1" && { "$bindir/$2" >stdout 2>stderr || :; } && rm ./*.GST)
}

# same_run BATCHDIR HANDDIR: every file the run left (result, TMP, standard output and
# error) is the same in both.
same_run() {
  for f in "$2"/*; do
    cmp "$f" "$1/$(basename "$f")" || fail "$1: $(basename "$f") differs from the run by hand"
  done
}

# The table: program, option, value, the control file, what a user would write by hand
# for that value (printf formats).
i=0
while IFS='|' read -r program option value control hand; do
  i=$((i + 1))
  # shellcheck disable=SC2059 # the formats are the table's own
  printf "$control" >"c$i.DAT"
  # shellcheck disable=SC2059
  printf "$hand" >"hand$i.DAT"
  "$gb" prepare "$program" data "out$i" "$option" "$value" "c$i.DAT" >/dev/null || fail "prepare of case $i"
  of_program "$program"
  cmp "hand$i.DAT" "out$i/00001/$name" || fail "case $i: the control file is not the one written by hand"
  "$gb" run "out$i" >/dev/null || fail "run of case $i"
  by_hand "h$i" "$program" "hand$i.DAT"
  same_run "out$i/00001" "h$i"
  cmp "h$i"/*."$ext" "out$i/gathered-$param-$value.$ext" || fail "case $i: gathered file"
done <<'TABLE'
drevok|--per|50|LEVELS\r\n100.0  20.0\r\nNORTH\r\nCOAST\r\nHIGHLAND\r\n|LEVELS\r\n100.0  50\r\nNORTH\r\nCOAST\r\nHIGHLAND\r\n
drevok|--per|1e2|R2\n100.0,20.0,\nNORTH\n|R2\n100.0,1e2,\nNORTH\n
drevok|--per|5.0D1|R3\n\t100.0 , 2.0E1\nCOAST\n|R3\n\t100.0 , 5.0D1\nCOAST\n
drevok|--per|475|R4\n100.0\n\n  20.0 junk\nHIGHLAND\n|R4\n100.0\n\n  475 junk\nHIGHLAND\n
drevok|--per|10|R5\n100.0 20.0 3*7\nNORTH|R5\n100.0 10 3*7\nNORTH
fanlir|--ball|4.5|PERIODS\r\n100.0 7.0\r\n5.0\r\nNORTH\r\nCOAST\r\n|PERIODS\r\n100.0 7.0\r\n4.5\r\nNORTH\r\nCOAST\r\n
fanlir|--ball|5.5|P2\n1.0E2\n5\nCOAST|P2\n1.0E2\n5.5\nCOAST
TABLE

# End to end: two good control files and one that fails, three values.
printf 'A\r\n100.0\r\n20.0\r\nNORTH\r\nCOAST\r\n' >a.DAT
printf 'B\r\n100.0  20.0\r\nHIGHLAND\r\n' >b.DAT
printf 'LOST\r\n100.0  20.0\r\nNORTH\r\nNOWHERE\r\n' >lost.DAT
"$gb" prepare drevok data sweep --per 10,50,100 a.DAT lost.DAT b.DAT | grep -qx "prepared 9 run directories in sweep" ||
  fail "prepare of the sweep"
rc=0
"$gb" run -j 3 sweep >run.out 2>run.err || rc=$?
cat >tally.expected <<'END'
9 tasks: 6 done, 3 failed, 0 pending
PER 10: 3 tasks: 2 done, 1 failed, 0 pending
PER 50: 3 tasks: 2 done, 1 failed, 0 pending
PER 100: 3 tasks: 2 done, 1 failed, 0 pending
END
[ "$rc" = 1 ] && cmp tally.expected run.out || fail "run's tally: $rc $(cat run.out)"
grep -q '^gst-batch: run 00005 (control file lost.DAT, value 50) failed with exit status 1' run.err ||
  fail "failure report: $(cat run.err)"
rc=0
"$gb" status sweep >status.out || rc=$?
[ "$rc" = 1 ] && cmp tally.expected status.out || fail "status: $rc $(cat status.out)"
k=0
for per in 10 50 100; do
  : >"expected-$per.RES"
  for c in a lost b; do
    k=$((k + 1))
    sed "s/20\.0/$per/" "$c.DAT" >"hand-$c-$per.DAT"
    cmp "hand-$c-$per.DAT" "sweep/0000$k/DREVOK.DAT" || fail "task $k's control file"
    by_hand "h-$c-$per" drevok "hand-$c-$per.DAT"
    same_run "sweep/0000$k" "h-$c-$per"
    [ "$c" = lost ] || cat "h-$c-$per"/*.RES >>"expected-$per.RES"
  done
  cmp "expected-$per.RES" "sweep/gathered-PER-$per.RES" || fail "gathered-PER-$per.RES"
  python3 "$here/check_provenance.py" "$schema" "sweep/provenance-PER-$per.jsonld" || fail "provenance-PER-$per.jsonld"
  python3 -c 'import json, sys; r = json.load(open(sys.argv[1])); sys.exit(r["gst:parameter"] != "PER" or r["gst:value"] != sys.argv[2] or r["@id"] != "gathered-PER-" + sys.argv[2] + ".RES")' \
    "sweep/provenance-PER-$per.jsonld" "$per" || fail "provenance-PER-$per.jsonld does not name its value"
  # Each gathered file's record of origins: a row for each of its lines, every one of its value.
  python3 -c 'import sys
rows = [r.split("\t") for r in open(sys.argv[1]).read().splitlines()[2:]]
lines = len(open(sys.argv[2]).read().splitlines())
sys.exit(len(rows) != lines or lines == 0 or any(r[4] != sys.argv[3] for r in rows))' \
    "sweep/gathered-PER-$per.lines" "sweep/gathered-PER-$per.RES" "$per" || fail "gathered-PER-$per.lines"
done
[ ! -e sweep/gathered.RES ] && [ ! -e sweep/provenance.jsonld ] || fail "a gathered file without a value"
sed -n 1p sweep/index | grep -qx "$(printf 'run\tstatus\tresult\tcontrol\tPER')" &&
  sed -n 6p sweep/index | grep -qx "$(printf '00005\t1\tLOST.RES\tlost.DAT\t50')" || fail "index: $(cat sweep/index)"
# A task run alone (as an array element runs it) finds its value through the task index.
rm sweep/00006/status
"$gb" task sweep 6 >/dev/null || fail "task 6"
cmp hand-b-50.DAT sweep/00006/DREVOK.DAT && [ "$(head -n 1 sweep/00006/status)" = 0 ] || fail "task 6 alone"
"$gb" prepare drevok data sweep --per 10,50,100 a.DAT lost.DAT b.DAT | grep -q "already prepared" || fail "the same sweep again"
"$gb" prepare drevok data sweep --per 10,50 a.DAT lost.DAT b.DAT 2>/dev/null && fail "another sweep in a prepared directory"

# Refusals: one line, status 2, nothing prepared.
printf 'R\n2*50\nNORTH\n' >repeat.DAT
printf 'R\n100.0,,\nNORTH\n' >null.DAT
while IFS='|' read -r expected program options controls; do
  rc=0
  set -f
  # shellcheck disable=SC2086 # the table's words
  "$gb" prepare $options "$program" data refused $controls >out 2>err || rc=$?
  set +f
  [ "$rc" = 2 ] && [ "$(wc -l <err)" = 1 ] && [ ! -e refused ] || fail "$program $options: status $rc: $(cat err)"
  grep -qF -- "$expected" err || fail "$program $options: $(cat err)"
done <<'TABLE'
gst-batch: repeat.DAT:2: cannot sweep PER: a repeat count|drevok|--per 50|repeat.DAT
gst-batch: null.DAT:2: cannot sweep PER: it is a null value|drevok|--per 50|a.DAT null.DAT
gst-batch: --ball is not for drevok|drevok|--ball 5|a.DAT
gst-batch: --per is not for fanlir|fanlir|--per 50|a.DAT
'abc' is not a number|drevok|--per 10,abc|a.DAT
'5*2' is not a number|drevok|--per 5*2|a.DAT
separated by commas|drevok|--per 10,,20|a.DAT
'10' given twice|drevok|--per 10,10|a.DAT
'1E2' given twice|drevok|--per 1e2,1E2|a.DAT
--per|drevok|--per 10 --ball 5|a.DAT
TABLE
