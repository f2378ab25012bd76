#!/bin/sh
# examples/run-many runs every control file in a directory of its own, several at a time,
# gathers the results in control-file order and reports a failed run with its directory.
set -eu
bindir=$1 examples=$2
. "$(dirname "$0")/compare.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
crlf() { sed 's/$/\r/'; }

# Three DREVOK control files, one table file each, and one naming a missing table file.
printf 'LEVELS\n100.0  20.0\nNORTH\n' | crlf >north.DAT
printf 'LEVELS\n100.0  20.0\n  COAST\n' | crlf >coast.DAT
printf 'LEVELS\n100.0\n20.0\nHIGHLAND\n' | crlf >highland.DAT
printf 'LOST\n100.0  20.0\nNORTH\nNOWHERE\n' | crlf >lost.DAT

rc=0
"$examples/run-many" -j 3 -b "$bindir" drevok "$examples/data" out \
  north.DAT lost.DAT coast.DAT highland.DAT >all.RES 2>err || rc=$?
[ "$rc" = 1 ] || fail "run-many with a failed run: status $rc"
# The three good runs give the example's result file, in control-file order.
cmp "$examples/expected/LEVELS.RES" all.RES || fail "gathered results differ"
grep -q "run $work/out/00002 (control file lost.DAT) failed with exit status 1" err || fail "failure not reported: $(cat err)"
grep -q "F6416: OPEN(NOWHERE.GST)" err || fail "report of the failed run not shown: $(cat err)"
[ "$(grep -c failed err)" = 1 ] || fail "more than one run reported: $(cat err)"
# The failed run keeps its partial result (the NORTH lines) in its directory.
head -n 3 "$examples/expected/LEVELS.RES" | cmp - out/00002/LOST.RES || fail "partial result of the failed run"
sed -n 4p out/index | grep -qx "$(printf '00003\t0\tLEVELS.RES\tcoast.DAT')" || fail "index: $(cat out/index)"
# Every run has its own scratch file and the program's standard output.
for d in out/00001 out/00003 out/00004; do
  [ -f "$d/TMP" ] && [ -s "$d/stdout" ] && [ "$(cat "$d/status")" = 0 ] || fail "$d incomplete"
done

# FANLIR, all runs good; the output directory must be new or empty.
cp "$examples/data/FANLIR.DAT" all.DAT
"$examples/run-many" -b "$bindir" fanlir "$examples/data" out2 all.DAT all.DAT >all.PER 2>err \
  || fail "run-many fanlir: status $?: $(cat err)"
cat "$examples/expected/PERIODS.PER" "$examples/expected/PERIODS.PER" | cmp - all.PER || fail "fanlir results"
[ ! -s err ] || fail "run-many fanlir wrote to standard error: $(cat err)"
cmp "$examples/expected/TMP" out2/00002/TMP || fail "scratch file of run 2"
rc=0
"$examples/run-many" -b "$bindir" fanlir "$examples/data" out2 all.DAT >/dev/null 2>err || rc=$?
[ "$rc" = 2 ] && grep -q "not empty" err || fail "run-many into a used directory: status $rc"
# -h prints the usage on standard output.
"$examples/run-many" -h >help 2>err || fail "run-many -h: status $?"
grep -q "^  examples/run-many \[-j JOBS\]" help && [ ! -s err ] || fail "run-many -h: $(cat help err)"
echo "run-many: ok"
