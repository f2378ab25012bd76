#!/bin/sh
# gst-batch on one machine: check, prepare, run several at a time, gather, status,
# resume after a fix, and the refusals of bad input.
set -eu
bindir=$1 examples=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/collection.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
gb=$bindir/gst-batch
make_collection . "$examples"

# check: exactly the failing control files, with the line and the report, status 1.
rc=0
"$gb" check -j 2 -l list drevok "data dir" >check.out 2>check.err || rc=$?
[ "$rc" = 1 ] || fail "check: status $rc: $(cat check.err)"
expected_check | cmp - check.out || fail "check lists: $(cat check.out)"
[ ! -e TMP ] && [ ! -e "data dir/TMP" ] || fail "check left TMP behind"
# Both streams to one file: the lines first, then the summary.
"$gb" check -j 2 -l list drevok "data dir" >both.out 2>&1 && fail "check of both streams: status 0"
{ cat check.out check.err; } | cmp - both.out || fail "check's streams out of order: $(cat both.out)"
ls ./*.RES "data dir"/*.RES 2>/dev/null && fail "check wrote a result file"

# prepare and run, 3 at a time.
"$gb" prepare -l list drevok "data dir" out >/dev/null || fail "prepare: status $?"
rc=0
"$gb" run -j 3 out >run.out 2>run.err || rc=$?
[ "$rc" = 1 ] || fail "run with failing tasks: status $rc"
grep -qx "22 tasks: 19 done, 3 failed, 0 pending" run.out || fail "run: $(cat run.out)"
[ "$(grep -c '^gst-batch: run 000.. (control file .*) failed with exit status 1: run-time error' run.err)" = 3 ] ||
  fail "failures on standard error: $(cat run.err)"
rc=0
"$gb" run out >runboth.out 2>&1 || rc=$?
[ "$rc" = 1 ] && { cat run.out run.err; } | cmp - runboth.out || fail "run's streams out of order: $(cat runboth.out)"
direct_results . "$bindir" >direct.RES
cmp direct.RES out/gathered.RES || fail "gathered results differ from runs by hand"
# The check's reports are the reports of the real runs.
failures_as_reports out/failures >real.reports
check_as_reports check.out | cmp - real.reports || fail "check and run disagree: $(cat out/failures)"
sed -n 6p out/index | grep -qx "$(printf '00005\t1\tLOST.RES\tcontrols/05 lost.DAT')" || fail "index: $(cat out/index)"
sed -n 8p out/index | grep -qx "$(printf "00007\t0\tODD.RES\tcontrols/07 it's \$odd.DAT")" || fail "index: $(cat out/index)"
# A failed run keeps its partial result (the NORTH lines) and its report.
head -n 3 "$examples/expected/LEVELS.RES" | cmp - out/00005/LOST.RES || fail "partial result of the failed run"
grep -q "F6416: OPEN(NOWHERE.GST)" out/00005/stderr || fail "stderr of the failed run"
for d in out/00001 out/00007 out/00022; do
  [ -f "$d/TMP" ] && [ -s "$d/stdout" ] && [ "$(head -n 1 "$d/status")" = 0 ] || fail "$d incomplete"
done
rc=0
"$gb" status out >status.out || rc=$?
[ "$rc" = 1 ] && grep -qx "22 tasks: 19 done, 3 failed, 0 pending" status.out || fail "status: $rc $(cat status.out)"

# Resume after the fix: only the three failed tasks run again (the others keep a
# marker that a fresh run directory would not have), and the result is a clean run's.
for d in out/000*; do [ "$(head -n 1 "$d/status")" = 0 ] && : >"$d/marker"; done
fix_collection .
"$gb" check -l list drevok "data dir" >check2.out 2>&1 || fail "check after the fix: $(cat check2.out)"
"$gb" run out >run2.out 2>run2.err || fail "resumed run: status $?: $(cat run2.err)"
[ "$(find out -name marker | wc -l)" = 19 ] || fail "a successful task ran again"
for d in out/00005 out/00011 out/00016; do [ ! -e "$d/marker" ] && [ "$(head -n 1 "$d/status")" = 0 ] || fail "$d not rerun"; done
"$gb" task out 1 >/dev/null && [ -e out/00001/marker ] || fail "task 1 ran twice"
"$gb" prepare -l list drevok "data dir" clean >/dev/null && "$gb" run -j 2 clean >/dev/null || fail "clean run"
for f in gathered.RES index failures; do cmp "clean/$f" "out/$f" || fail "resumed $f differs from a clean run"; done
[ ! -s out/failures ] || fail "failures after the fix"
"$gb" status out >/dev/null || fail "status after the fix: $?"
"$gb" prepare -l list drevok "data dir" out | grep -q "already prepared" || fail "prepare of the same list again"
# --rebuild empties it all the same: no run, result or gathered file stays.
"$gb" prepare --rebuild -l list drevok "data dir" out | grep -qx "prepared 22 run directories in out" ||
  fail "prepare --rebuild of the same list"
[ ! -e out/gathered.RES ] && [ ! -e out/00001/status ] && [ ! -e out/00001/marker ] && [ -f out/00001/DREVOK.DAT ] ||
  fail "prepare --rebuild kept the old runs: $(ls out out/00001)"
"$gb" status out >/dev/null && fail "status after prepare --rebuild: all done"
# One control file is one, not "1 control files".
"$gb" prepare drevok "data dir" one "controls/01 good.DAT" | grep -qx "prepared 1 run directory in one" ||
  fail "prepare of one control file"
"$gb" check drevok "data dir" "controls/01 good.DAT" 2>&1 >/dev/null | grep -qx "gst-batch: checked 1 control file: 0 would fail" ||
  fail "check of one control file"

# Control files changed between prepare and run (a parameter, a table file): the run
# reads each as it is then, with the table files it names then.
printf 'EDITED\n100.0  20.0\nNORTH\n' | crlf >edited1.DAT
cp edited1.DAT edited2.DAT
"$gb" prepare drevok "data dir" edited edited1.DAT edited2.DAT >/dev/null || fail "prepare of edited*.DAT"
printf 'EDITED\n100.0  30.0\nNORTH\n' | crlf >edited1.DAT
printf 'EDITED\n100.0  20.0\nCOAST\n' | crlf >edited2.DAT
"$gb" run edited >/dev/null 2>err || fail "run of edited*.DAT: $(cat err)"
cmp edited1.DAT edited/00001/DREVOK.DAT && cmp edited2.DAT edited/00002/DREVOK.DAT &&
  [ -L edited/00002/COAST.GST ] && [ ! -e edited/00002/NORTH.GST ] ||
  fail "a run read the control file of before: $(ls edited/00001 edited/00002)"

# The parameter line names no table file, even where the data directory has one of
# its name: the task neither links nor hashes it, and a change to it reruns nothing.
mkdir params
cp "$examples/data/NORTH.GST" params/
cp "$examples/data/COAST.GST" "params/100.0  2.GST"
printf 'PARAM\n100.0  20.0\nNORTH\n' | crlf >param.DAT
"$gb" prepare drevok params paramout param.DAT >/dev/null && "$gb" run paramout >/dev/null 2>err || fail "param.DAT: $(cat err)"
[ ! -e "paramout/00001/100.0  2.GST" ] || fail "the parameter line linked as a table file"
[ "$(grep -c '^table' paramout/00001/status)" = 1 ] && ! grep -q '100\.0  2' paramout/00001/status ||
  fail "the parameter line hashed as a table file: $(cat paramout/00001/status)"
: >paramout/00001/marker
cat "$examples/data/HIGHLAND.GST" >>"params/100.0  2.GST"
"$gb" run paramout >/dev/null 2>err && [ -e paramout/00001/marker ] || fail "a change to no table file reran the task"

# FANLIR: all good; run 2's scratch file is the example's.
cp "$examples/data/FANLIR.DAT" all.DAT
"$gb" prepare fanlir "$examples/data" per all.DAT all.DAT >/dev/null && "$gb" run per >/dev/null 2>err ||
  fail "fanlir: $(cat err)"
cat "$examples/expected/PERIODS.PER" "$examples/expected/PERIODS.PER" | cmp - per/gathered.PER || fail "fanlir results"
cmp "$examples/expected/TMP" per/00002/TMP || fail "scratch file of run 2"

# A short run that reads 300 table files: its end, too long for the answer a task sends
# the runner, is recorded all the same.
mkdir many
{ printf 'MANY\n100.0  20.0\n'; for i in $(seq -w 1 300); do printf 'T%s\n' "$i"; cp "$examples/data/NORTH.GST" "many/T$i.GST"; done; } >many.DAT
"$gb" prepare drevok many manyout many.DAT >/dev/null && "$gb" run manyout >many.out 2>err || fail "300 tables: $(cat err)"
grep -qx "1 tasks: 1 done, 0 failed, 0 pending" many.out || fail "300 tables: $(cat many.out)"
[ "$(grep -c '^table' manyout/00001/status)" = 300 ] || fail "300 tables: the status record of the run"

# Bad input: one line on standard error, status 2, and nothing left that looks prepared.
refused() {
  expect=$1
  shift
  rc=0
  "$@" >/dev/null 2>err || rc=$?
  [ "$rc" = 2 ] || fail "$*: status $rc"
  [ "$(wc -l <err)" = 1 ] && grep -q "^gst-batch: $expect" err || fail "$*: $(cat err)"
}
refused "nowhere: no such data directory" "$gb" prepare drevok nowhere new all.DAT
refused "nope.DAT: no such control file" "$gb" prepare drevok "data dir" new all.DAT nope.DAT
[ ! -e new ] || fail "a refused prepare left its output directory"
printf 'all.DAT\nnope.DAT\n' >bad.list
refused "bad.list:2: no such control file nope.DAT" "$gb" check -l bad.list drevok "data dir"
refused ".*out: prepared for drevok, not fanlir" "$gb" prepare fanlir "data dir" out all.DAT
mkdir junk && : >junk/x
refused ".*junk: not empty and not a gst-batch output directory" "$gb" prepare drevok "data dir" junk all.DAT
refused ".*junk: not a gst-batch output directory" "$gb" run junk
refused "sbatch: not found on PATH" env PATH=/nonexistent "$gb" submit out
refused "-j needs a positive number" "$gb" run -j 0 out
refused "unknown program 'lir'" "$gb" check lir "data dir" all.DAT
refused "unknown subcommand 'walk'" "$gb" walk
"$gb" --help | grep -q "^Usage: gst-batch check " || fail "--help"
echo "gst-batch local: ok"
