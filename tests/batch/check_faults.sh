#!/bin/sh
# gst-batch under faults, with a program that logs every start: two runners at once, a
# task started twice, a runner killed with kill -9, a result deleted or changed after
# its run, a task killed by a signal, a full disk under OUTDIR (a small tmpfs, as root),
# and a list with CR LF line ends. Nothing may run twice at once, no done task may run
# again, and every ending must gather the bytes of a clean run.
set -eu
bindir=$1 examples=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/collection.sh"
. "$here/slurm_cluster.sh"  # cluster_wait: a command polled until it succeeds
fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
cleanup() {
  if [ -n "${mounted:-}" ]; then umount "$mounted" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
gb=$bindir/gst-batch
make_collection . "$examples"
fix_collection .

# The program as gst-batch starts it: logs "START <run directory>" (one write, so lines
# of parallel runs never mix), waits $GST_TEST_DELAY seconds, and kills itself with
# SIGKILL in a run directory named in $GST_TEST_KILL; else it becomes the real program.
mkdir wrap
cat >wrap/drevok <<SCRIPT
#!/bin/sh
echo "START \${PWD##*/}" >>"$work/starts"
[ -z "\${GST_TEST_DELAY:-}" ] || sleep "\$GST_TEST_DELAY"
[ "\${PWD##*/}" != "\${GST_TEST_KILL:-}" ] || kill -9 \$\$
exec "$bindir/drevok"
SCRIPT
chmod +x wrap/drevok
starts() { grep -c "^START $1\$" starts || true; }
twice() { sort starts | uniq -d; }
started_at_least() { [ "$(wc -l <starts 2>/dev/null || echo 0)" -ge "$1" ]; }

"$gb" prepare -l list drevok "data dir" clean >/dev/null && "$gb" run -j 2 clean >/dev/null ||
  fail "clean run"
same_as_clean() {
  for f in gathered.RES index failures; do cmp "clean/$f" "$1/$f" || fail "$2: $f differs from a clean run"; done
}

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

# A done task whose result is deleted, and one whose result is changed: gather reports
# both and counts them pending; the next run runs exactly those two.
rm out/00003/R03.RES
printf 'x' >>out/00004/R04.RES
rc=0
"$gb" gather out >gather.out || rc=$?
[ "$rc" = 1 ] && grep -qx "22 tasks: 20 done, 0 failed, 2 pending" gather.out || fail "gather of lost results: $(cat gather.out)"
grep -qx "run 00003 (control file controls/03 good.DAT) ended with status 0, but its result file R03.RES is missing; the next run runs it again" out/failures &&
  grep -q "^run 00004 .* its result file R04.RES is not the one it wrote" out/failures || fail "failures: $(cat out/failures)"
: >starts
"$gb" run out >/dev/null 2>&1 || fail "run after lost results: status $?"
[ "$(sort starts | paste -sd' ' -)" = "START 00003 START 00004" ] || fail "rerun: $(cat starts)"
same_as_clean out "lost results"

# kill -9 of the runner while tasks run: none of its tasks survives it; a task that
# started shows as such; the next run completes without running a done task again.
"$gb" prepare -b wrap -l list drevok "data dir" killed >/dev/null
: >starts
GST_TEST_DELAY=1 "$gb" run -j 2 killed >/dev/null 2>&1 &
runner=$!
cluster_wait 30 started_at_least 5 || fail "the runner started too little"
kill -9 "$runner"
wait "$runner" 2>/dev/null || true
# The kernel ends them as the runner ends; under load that may take a moment.
none_alive() { ! pgrep -f "$work/wrap/drevok" >/dev/null; }
cluster_wait 10 none_alive || fail "tasks outlived their runner: $(pgrep -af "$work/wrap/drevok")"
"$gb" gather killed >/dev/null 2>&1 || true
grep -q "started but did not finish$" killed/failures || fail "unfinished tasks: $(cat killed/failures)"
done_before=$(for d in killed/000*; do [ "$(head -n 1 "$d/status" 2>/dev/null)" = 0 ] && echo "START ${d#killed/}"; done | sort)
: >starts
"$gb" run -j 2 killed >/dev/null 2>&1 || fail "run after the kill: status $?"
[ -z "$(twice)" ] || fail "started twice after the kill: $(twice)"
[ -z "$(sort starts | comm -12 - "$(printf '%s\n' "$done_before" >done_before && echo done_before)")" ] ||
  fail "a done task ran again after the kill"
same_as_clean killed "after kill -9"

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
[ "$(wc -l <full.err)" = 1 ] && grep -qi "^gst-batch: .*no space left on device" full.err || fail "full disk: $(cat full.err)"
grep -q "^22 tasks: [0-9]* done, 0 failed, [0-9]* pending$" full.out || fail "full disk tally: $(cat full.out)"
for d in full/out/000*; do
  s=$(head -n 1 "$d/status" 2>/dev/null || true)
  [ -z "$s" ] || [ "$s" = 0 ] || fail "$d recorded status $s on a full disk"
done
rm full/filler
"$gb" run -j 2 full/out >/dev/null 2>full2.err || fail "run after freeing the disk: status $?: $(cat full2.err)"
same_as_clean full/out "full disk"
echo "gst-batch faults: ok"
