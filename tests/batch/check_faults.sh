#!/bin/sh
# gst-batch under faults, with a program that logs every start and may start a child:
# two runners at once, a task started twice, a runner killed with kill -9 (nothing a
# task started may survive it), a result deleted or changed after
# its run, a task killed by a signal, a full disk under OUTDIR (a small tmpfs, as root),
# and a list with CR LF line ends. Nothing may run twice at once, no done task may run
# again, and every ending must gather the bytes of a clean run.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=wrapped_collection.sh # checked with what sources it
. "$here/wrapped_collection.sh"
. "$here/slurm_cluster.sh"  # cluster_wait: a command polled until it succeeds
undo_outside() { if [ -n "${mounted:-}" ]; then umount "$mounted" 2>/dev/null || true; fi; }

# The program as gst-batch starts it: logs "START <run directory>" (one write, so lines
# of parallel runs never mix), starts a child that outlives it (with $GST_TEST_CHILD),
# waits $GST_TEST_DELAY seconds, kills itself with SIGKILL in a run directory named in
# $GST_TEST_KILL and waits a minute in one named in $GST_TEST_SLOW; else it becomes the
# real program. With $GST_TEST_GATE it waits a minute in a run directory numbered
# above it, and elsewhere runs the real program and logs "END <run directory>" after.
make_wrapper <<SCRIPT
echo "START \${PWD##*/}" >>"$work/starts"
[ -z "\${GST_TEST_CHILD:-}" ] || "$work/wrap/child" 300 &
[ -z "\${GST_TEST_DELAY:-}" ] || sleep "\$GST_TEST_DELAY"
[ "\${PWD##*/}" != "\${GST_TEST_KILL:-}" ] || kill -9 \$\$
[ "\${PWD##*/}" != "\${GST_TEST_SLOW:-}" ] || sleep 60
if [ -n "\${GST_TEST_GATE:-}" ]; then
  [ "\${PWD##*/}" -le "\$GST_TEST_GATE" ] || sleep 60
  rc=0
  "$bindir/drevok" || rc=\$?
  echo "END \${PWD##*/}" >>"$work/ends"
  exit \$rc
fi
SCRIPT
cp "$(command -v sleep)" wrap/child
starts() { grep -c "^START $1\$" starts || true; }
twice() { sort starts | uniq -d; }
started_at_least() { [ "$(wc -l <starts 2>/dev/null || echo 0)" -ge "$1" ]; }

"$gb" prepare -l list drevok "data dir" clean >/dev/null && "$gb" run -j 2 clean >/dev/null ||
  fail "clean run"
same_as_clean() {
  for f in gathered.RES index failures; do cmp "clean/$f" "$1/$f" || fail "$2: $f differs from a clean run"; done
}

# Processes of the wrapper still alive: none once their task or runner has ended.
none_alive() { ! pgrep -f "^$work/wrap/" >/dev/null; }

# A task dies whole: what its program started ends with it.
"$gb" prepare -b wrap -l list drevok "data dir" children >/dev/null
GST_TEST_CHILD=1 "$gb" run -j 2 children >/dev/null 2>&1 || fail "run of programs that start a child: $?"
cluster_wait 10 none_alive || fail "a program's child outlived its task: $(pgrep -af "^$work/wrap/")"
same_as_clean children "programs that start a child"

# Before any run: every task pending, none failed; gather says each has not run.
"$gb" prepare -b wrap -l list drevok "data dir" out >/dev/null
rc=0
"$gb" status out >status.out || rc=$?
[ "$rc" = 1 ] && grep -qx "22 tasks: 0 done, 0 failed, 22 pending" status.out || fail "status before a run: $(cat status.out)"
rc=0
"$gb" gather out >/dev/null || rc=$?
[ "$rc" = 1 ] && [ "$(grep -c ') has not run$' out/failures)" = 22 ] || fail "gather before a run: $(cat out/failures)"

# Two runners at once: the second is refused, naming the first; so is a submit. Two
# instances of one task: the second leaves it to the first. No task starts twice.
: >starts
GST_TEST_DELAY=0.3 "$gb" run -j 2 out >run1.out 2>run1.err &
runner=$!
cluster_wait 20 started_at_least 2 || fail "the first runner started nothing"
rc=0
"$gb" run -j 2 out >/dev/null 2>run2.err || rc=$?
[ "$rc" = 2 ] && [ "$(wc -l <run2.err)" = 1 ] || fail "second runner: status $rc: $(cat run2.err)"
grep -q "^gst-batch: .*/out: in use by gst-batch run (pid $runner on .*); one run or submit at a time$" run2.err ||
  fail "second runner's line: $(cat run2.err)"
rc=0
env PATH=/nonexistent "$gb" submit out >/dev/null 2>submit.err || rc=$?
[ "$rc" = 2 ] && grep -q "in use by gst-batch run (pid $runner" submit.err || fail "submit beside a run: $(cat submit.err)"
GST_TEST_DELAY=0.3 "$gb" task out 22 >/dev/null 2>&1 &
task_a=$!
GST_TEST_DELAY=0.3 "$gb" task out 22 >/dev/null 2>&1 || fail "second instance of task 22: status $?"
wait "$task_a" || fail "first instance of task 22: status $?"
wait "$runner" || fail "first runner: status $?: $(cat run1.err)"
[ -z "$(twice)" ] || fail "started twice: $(twice)"
[ "$(wc -l <starts)" = 22 ] || fail "starts: $(cat starts)"
same_as_clean out "two runners"

# A done task whose result is deleted, and one whose result is changed in place: gather reports
# both and counts them pending; the next run runs exactly those two.
rm out/00003/R03.RES
# Same size: only the seal's hash tells it from the result the run wrote.
head -c 1 out/00004/R04.RES | tr '0-9 ' '1-90x' | dd of=out/00004/R04.RES bs=1 count=1 conv=notrunc 2>/dev/null
rc=0
"$gb" gather out >gather.out || rc=$?
[ "$rc" = 1 ] && grep -qx "22 tasks: 20 done, 0 failed, 2 pending" gather.out || fail "gather of lost results: $(cat gather.out)"
grep -qx "run 00003 (control file controls/03 good.DAT) ended with status 0, but its result file R03.RES is missing; the next run runs it again" out/failures &&
  grep -q "^run 00004 .* its result file R04.RES is not the one it wrote" out/failures || fail "failures: $(cat out/failures)"
: >starts
"$gb" run out >/dev/null 2>&1 || fail "run after lost results: status $?"
[ "$(sort starts | paste -sd' ' -)" = "START 00003 START 00004" ] || fail "rerun: $(cat starts)"
same_as_clean out "lost results"

# Changed inputs: a done task whose table file, control file or program changed since
# its run is pending ("changed since its run"); the next run runs exactly those tasks.
mkdir ch ch/wrap
make_collection ch "$examples"
fix_collection ch
cp wrap/drevok ch/wrap/
(cd ch && "$gb" prepare -b wrap -l list drevok "data dir" out >/dev/null && "$gb" run -j 2 out >/dev/null) ||
  fail "run of the collection to change"
starts_now() { sort starts | sed 's/^START //' | paste -sd' ' -; }
# changed_reruns WHAT EXPECTED: status lists EXPECTED as changed, a run runs exactly them.
changed_reruns() {
  n=$(echo "$2" | wc -w)
  rc=0
  "$gb" status ch/out >status.out || rc=$?
  [ "$rc" = 1 ] && grep -qx "22 tasks: $((22 - n)) done, 0 failed, $n pending" status.out ||
    fail "$1: status: $(cat status.out)"
  [ "$(sed -n 's/^run \([0-9]*\) (control file .*) changed since its run: .*/\1/p' status.out | paste -sd' ' -)" = "$2" ] ||
    fail "$1: changed tasks: $(cat status.out)"
  : >starts
  "$gb" run -j 2 ch/out >/dev/null 2>&1 || fail "$1: run: $?"
  [ "$(starts_now)" = "$2" ] || fail "$1: rerun $(starts_now), not $2"
}
printf '\n' >>"ch/data dir/NO RTH.GST"
changed_reruns "a table file read by one task" "00007"
# The provenance record: valid against its schema, every hash recomputed by a reader of
# its own, and naming the table's new hash.
schema=$here/../../docs/gst-batch-provenance.schema.json
python3 "$here/check_provenance.py" "$schema" ch/out $(seq -f %05g 1 22) || fail "provenance record"
grep -q "\"gst:sha256\": \"$(sha256sum "ch/data dir/NO RTH.GST" | cut -c1-64)\"" ch/out/provenance.jsonld ||
  fail "the provenance record lacks the new hash of the table"
sed "s/$(sha256sum "ch/data dir/NO RTH.GST" | cut -c1-64)/$(printf '%064d' 0)/" ch/out/provenance.jsonld >tampered.jsonld
mkdir tampered && cp ch/out/gathered.RES tampered/ && mv tampered.jsonld tampered/provenance.jsonld
for d in ch/out/000*; do ln -s "$work/$d" "tampered/${d##*/}"; done
! python3 "$here/check_provenance.py" "$schema" tampered 2>/dev/null || fail "the reader took a wrong hash"
grep -qx "run 00007 (control file controls/07 it's \$odd.DAT) changed since its run: its table file $work/ch/data dir/NO RTH.GST; the next run runs it again" status.out ||
  fail "the changed table's line: $(cat status.out)"
printf '\n' >>"ch/data dir/HIGHLAND.GST"
changed_reruns "a table file read by many" "00001 00002 00003 00004 00006 00008 00009 00010 00012 00013 00014 00015 00017 00018 00019 00020 00021 00022"
sed -i 's/^50\.0/51.0/' "ch/controls/03 good.DAT"
changed_reruns "a control file" "00003"
echo "# another build" >>ch/wrap/drevok
changed_reruns "the program" "$(seq -f %05g 1 22 | paste -sd' ' -)"
grep -q "^program	$work/ch/wrap/drevok	$(sha256sum ch/wrap/drevok | cut -c1-64)	" ch/out/00001/status ||
  fail "the program's hash: $(cat ch/out/00001/status)"

# A status file cut to its first line (the seal gone, as a crash or an editor leaves
# it) over a result overwritten with other bytes: not done, reported, and run again.
printf '0\n' >out/00006/status
printf 'other bytes\n' >out/00006/R06.RES
rc=0
"$gb" gather out >gather.out || rc=$?
[ "$rc" = 1 ] && grep -qx "22 tasks: 21 done, 0 failed, 1 pending" gather.out || fail "gather of an unsealed task: $(cat gather.out)"
grep -qx "run 00006 (control file controls/06 good.DAT) ended with status 0, but its status file lacks the seal of its result; the next run runs it again" out/failures ||
  fail "unsealed task's report: $(cat out/failures)"
: >starts
"$gb" run out >/dev/null 2>&1 || fail "run after an unsealed task: status $?"
[ "$(cat starts)" = "START 00006" ] || fail "rerun of the unsealed task: $(cat starts)"
same_as_clean out "unsealed task"

# prepare again with another program directory: refused in one line, nothing changes;
# with --rebuild the directory is prepared afresh.
cp out/gst-batch.manifest manifest.before
rc=0
"$gb" prepare -b "$bindir" -l list drevok "data dir" out >/dev/null 2>prepare.err || rc=$?
[ "$rc" = 2 ] && [ "$(wc -l <prepare.err)" = 1 ] &&
  grep -qx "gst-batch: $work/out: prepared with $work/wrap/drevok, not $bindir/drevok; give --rebuild to prepare it afresh" prepare.err ||
  fail "prepare with another -b: $rc $(cat prepare.err)"
cmp manifest.before out/gst-batch.manifest || fail "a refused prepare changed the manifest"
"$gb" prepare -b "$bindir" -l list drevok "data dir" rebuilt >/dev/null
cp -r out rebuilt-out
"$gb" prepare --rebuild -b "$bindir" -l list drevok "data dir" rebuilt-out >/dev/null || fail "prepare --rebuild: $?"
cmp rebuilt/gst-batch.manifest rebuilt-out/gst-batch.manifest || fail "--rebuild: another manifest"
[ ! -e rebuilt-out/00001/status ] && [ ! -e rebuilt-out/gathered.RES ] || fail "--rebuild kept the old runs"

# gather while a runner holds OUTDIR: refused, naming the runner; nothing is written.
"$gb" prepare -b wrap -l list drevok "data dir" busy >/dev/null
: >starts
GST_TEST_DELAY=2 "$gb" run -j 1 busy >/dev/null 2>&1 &
runner=$!
cluster_wait 20 started_at_least 1 || fail "the runner started nothing"
rc=0
"$gb" gather busy >/dev/null 2>gather.err || rc=$?
[ "$rc" = 2 ] && grep -q "^gst-batch: $work/busy: in use by gst-batch run (pid $runner" gather.err ||
  fail "gather during a run: $rc $(cat gather.err)"
[ ! -e busy/gathered.RES ] || fail "gather during a run wrote gathered.RES"
kill "$runner" 2>/dev/null || true
wait "$runner" 2>/dev/null || true

# kill -9 of the runner while tasks run: none of its tasks survives it; a task that
# started shows as such; the next run completes without running a done task again.
"$gb" prepare -b wrap -l list drevok "data dir" killed >/dev/null
: >starts
GST_TEST_CHILD=1 GST_TEST_DELAY=1 "$gb" run -j 2 killed >/dev/null 2>&1 &
runner=$!
cluster_wait 30 started_at_least 5 || fail "the runner started too little"
kill -9 "$runner"
wait "$runner" 2>/dev/null || true
# The kernel ends them as the runner ends; under load that may take a moment.
cluster_wait 10 none_alive || fail "tasks or their children outlived their runner: $(pgrep -af "^$work/wrap/")"
"$gb" gather killed >/dev/null 2>&1 || true
grep -q "started but did not finish$" killed/failures || fail "unfinished tasks: $(cat killed/failures)"
done_before=$(for d in killed/000*; do [ "$(head -n 1 "$d/status" 2>/dev/null)" = 0 ] && echo "START ${d#killed/}"; done | sort)
: >starts
"$gb" run -j 2 killed >/dev/null 2>&1 || fail "run after the kill: status $?"
[ -z "$(twice)" ] || fail "started twice after the kill: $(twice)"
[ -z "$(sort starts | comm -12 - "$(printf '%s\n' "$done_before" >done_before && echo done_before)")" ] ||
  fail "a done task ran again after the kill"
same_as_clean killed "after kill -9"

# kill -9 of a runner over many short tasks, whose ends it records itself, some at a
# time: the ends it recorded survive it, and the next run runs exactly the rest. Tasks
# 1-200 run and end; 201 and 202 wait: once both have started, the runner has heard of
# every end before them.
mkdir many many/controls
cp -r "data dir" many/
: >many/list
for i in $(seq 1 300); do
  n=$(printf %03d "$i")
  printf 'M%s\n100.0\n20.0\nNORTH\nCOAST\n' "$n" | crlf >"many/controls/$n.DAT"
  echo "controls/$n.DAT" >>many/list
done
(cd many && "$gb" prepare -b "$work/wrap" -l list drevok "data dir" out >/dev/null) || fail "prepare of 300 tasks"
: >starts
: >ends
gated_started() { [ "$(starts 00201)" = 1 ] && [ "$(starts 00202)" = 1 ]; }
GST_TEST_GATE=200 "$gb" run -j 2 many/out >/dev/null 2>&1 &
runner=$!
cluster_wait 120 gated_started || fail "the runner of 300 tasks did not reach task 202: $(wc -l <ends) ended"
ended=$(sort -u ends | wc -l)
[ "$ended" = 200 ] || fail "ended before the kill: $ended, not 200"
kill -9 "$runner"
wait "$runner" 2>/dev/null || true
cluster_wait 10 none_alive || fail "tasks outlived the runner of 300: $(pgrep -af "^$work/wrap/")"
rc=0
"$gb" status many/out >status.out || rc=$?
survived=$(sed -n 's/^300 tasks: \([0-9]*\) done, 0 failed, [0-9]* pending$/\1/p' status.out)
[ "$rc" = 1 ] && [ -n "$survived" ] || fail "status after the kill of the runner of 300: $rc $(head -n 1 status.out)"
# At most 63 ends wait to be recorded at any time: no more that the runner had heard of die with it.
[ "$survived" -ge $((ended - 63)) ] && [ "$survived" -le "$ended" ] ||
  fail "after kill -9, $survived of the $ended tasks that had ended are done"
for d in many/out/00*; do [ "$(head -n 1 "$d/status" 2>/dev/null)" = 0 ] && echo "START ${d#many/out/}"; done |
  sort >done_before
[ "$(wc -l <done_before)" = "$survived" ] || fail "status counts $survived done, the status files $(wc -l <done_before)"
: >starts
"$gb" run -j 2 many/out >many.out 2>&1 || fail "run after the kill of the runner of 300: status $?: $(cat many.out)"
grep -qx "300 tasks: 300 done, 0 failed, 0 pending" many.out || fail "after the resume: $(cat many.out)"
[ "$(wc -l <starts)" = $((300 - survived)) ] && [ -z "$(twice)" ] ||
  fail "the resume ran $(wc -l <starts) tasks, not the $((300 - survived)) not done"
[ -z "$(sort starts | comm -12 - done_before)" ] || fail "a done task ran again after the kill of the runner of 300"

# SIGINT and SIGTERM: no further task starts, the running ones are killed with all they
# started, the ends already known are recorded, the tally and one line saying how to
# resume are printed, and the status is 128 + the signal. The next run runs exactly the
# tasks that had not ended.
for sig in INT TERM; do
  "$gb" prepare -b wrap -l list drevok "data dir" "stop$sig" >/dev/null
  : >starts
  # Task 00012 runs on while the short others end (their ends waiting to be recorded).
  GST_TEST_SLOW=00012 GST_TEST_CHILD=1 "$gb" run -j 2 "stop$sig" >stop.out 2>stop.err &
  runner=$!
  cluster_wait 60 started_at_least 22 || fail "SIG$sig: the runner started too little"
  sleep 1
  kill -s "$sig" "$runner"
  rc=0
  wait "$runner" || rc=$?
  expected=130
  [ "$sig" = INT ] || expected=143
  [ "$rc" = "$expected" ] || fail "SIG$sig: status $rc: $(cat stop.err)"
  grep -qx "22 tasks: 21 done, 0 failed, 1 pending" stop.out || fail "SIG$sig tally: $(cat stop.out)"
  [ "$(wc -l <stop.err)" = 1 ] &&
    grep -qx "gst-batch: $work/stop$sig: stopped by SIG$sig; 'gst-batch run' on it again runs the rest" stop.err ||
    fail "SIG$sig line: $(cat stop.err)"
  cluster_wait 10 none_alive || fail "SIG$sig: processes left running: $(pgrep -af "^$work/wrap/")"
  : >starts
  "$gb" run "stop$sig" >/dev/null 2>&1 || fail "SIG$sig: run after the stop: $?"
  [ "$(cat starts)" = "START 00012" ] || fail "SIG$sig: rerun: $(cat starts)"
  same_as_clean "stop$sig" "SIG$sig"
done

# A task killed by a signal is named so.
"$gb" prepare -b wrap -l list drevok "data dir" signal >/dev/null
rc=0
GST_TEST_KILL=00002 "$gb" run signal >/dev/null 2>signal.err || rc=$?
[ "$rc" = 1 ] && grep -qx "gst-batch: run 00002 (control file controls/02 good.DAT) was killed by SIGKILL" signal.err ||
  fail "killed task: $rc $(cat signal.err)"
sed -n 3p signal/index | grep -qx "$(printf '00002\t137\t\tcontrols/02 good.DAT')" || fail "index of the killed task: $(cat signal/index)"

# A list with CR LF line ends is read as lines.
sed 's/$/\r/' list >crlf.list
"$gb" prepare -l crlf.list drevok "data dir" crlf >/dev/null || fail "a list with CR LF line ends"
cmp clean/gst-batch.manifest crlf/gst-batch.manifest || fail "CR LF list: another manifest"

# A full disk under OUTDIR: the runner stops starting tasks, prints one line and the
# tally, exits 2; no task records a failure; freed, the next run completes the rest.
# It needs a small tmpfs: root, the mount command and the right to mount; where one is
# missing (a user's shell, a minimal root, a container) the case is skipped with the
# reason, except in CI, which must run it.
mkdir full
why=
if [ "$(id -u)" != 0 ]; then
  why="needs root (a tmpfs mount)"
elif ! command -v mount >/dev/null; then
  why="needs the mount command (Debian: mount)"
elif ! mount -t tmpfs -o size=1m tmpfs full 2>mount.err; then
  why="cannot mount a tmpfs: $(cat mount.err)"
fi
if [ -n "$why" ]; then
  [ "${CI:-}" = true ] && fail "the full-disk case $why"
  echo "gst-batch faults: ok (full disk skipped: $why)"
  exit 0
fi
mounted=$work/full
"$gb" prepare -l list drevok "data dir" full/out >/dev/null
# Leave room for a few tasks only.
avail=$(df -k --output=avail full | tail -n 1)
head -c $(((avail - 48) * 1024)) /dev/zero >full/filler 2>/dev/null || true
rc=0
"$gb" run -j 2 full/out >full.out 2>full.err || rc=$?
[ "$rc" = 2 ] || fail "full disk: status $rc: $(cat full.err)"
[ "$(wc -l <full.err)" = 1 ] &&
  grep -qx "gst-batch: $work/full/out: no space left on device; the tasks not recorded stay pending" full.err ||
  fail "full disk: $(cat full.err)"
grep -q "^22 tasks: [0-9]* done, 0 failed, [0-9]* pending$" full.out || fail "full disk tally: $(cat full.out)"
for d in full/out/000*; do
  s=$(head -n 1 "$d/status" 2>/dev/null || true)
  [ -z "$s" ] || [ "$s" = 0 ] || fail "$d recorded status $s on a full disk"
done
rm full/filler
"$gb" run -j 2 full/out >/dev/null 2>full2.err || fail "run after freeing the disk: status $?: $(cat full2.err)"
same_as_clean full/out "full disk"
echo "gst-batch faults: ok"
