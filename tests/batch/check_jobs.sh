#!/bin/sh
# gst-batch run's tasks at a time without -j: the CPUs the runner may use. Held to one
# CPU (taskset -c) it runs one task at a time, and -j 2 still runs two; in a cgroup
# whose CPU quota is half a CPU (made here where root may make one) it runs one at a
# time, whatever its affinity mask. Where no cgroup can be made the case is skipped with
# the reason.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=wrapped_collection.sh # checked with what sources it
. "$here/wrapped_collection.sh"
undo_outside() { if [ -n "${group:-}" ]; then rmdir "$group" 2>/dev/null || true; fi; }
head -n 6 list >six

# The program as gst-batch starts it: marks itself running (a directory of its own),
# logs how many are running and the signals its runner's other threads block, waits half
# a second, then becomes the real program.
mkdir running
make_wrapper <<SCRIPT
mkdir "$work/running/\$\$"
for t in /proc/\$PPID/task/*; do [ "\${t##*/}" = "\$PPID" ] || sed -n 's/^SigBlk:[[:space:]]*//p' "\$t/status"; done >>"$work/masks"
ls "$work/running" | wc -l >>"$work/widths"
sleep 0.5
rmdir "$work/running/\$\$"
SCRIPT

# run_width NAME COMMAND...: runs the six tasks afresh in NAME with COMMAND (which ends
# with gst-batch run and its options; NAME follows) and prints the most that ran at once.
run_width() {
  name=$1
  shift
  "$gb" prepare -b wrap -l six drevok "data dir" "$name" >/dev/null
  : >widths
  "$@" "$name" >"$name.out" 2>&1 || fail "$name: status $?: $(cat "$name.out")"
  grep -qx "6 tasks: 6 done, 0 failed, 0 pending" "$name.out" || fail "$name: $(cat "$name.out")"
  sort -n widths | tail -n 1
}

# The first CPU of this process's mask, and its second where it has one.
cpus=$(taskset -pc $$ | sed 's/.*: //' | tr ',' '\n' | while IFS=- read -r lo hi; do seq "$lo" "${hi:-$lo}"; done)
first=$(echo "$cpus" | sed -n 1p)
second=$(echo "$cpus" | sed -n 2p)

[ "$(run_width one taskset -c "$first" "$gb" run)" = 1 ] || fail "held to one CPU, more than one task at a time"
[ "$(run_width given taskset -c "$first" "$gb" run -j 2)" = 2 ] || fail "-j 2 on one CPU: not two at a time"
# The runner's threads other than the one that waits for its programs block SIGINT,
# SIGTERM and SIGCHLD (bits 1, 14 and 16): one that took them would leave that wait
# asleep with its programs ended.
[ -s masks ] || fail "the runner has no thread besides the one that launches"
while read -r mask; do
  [ $((0x$mask & 0x14002)) = $((0x14002)) ] || fail "a thread of the runner takes SIGINT, SIGTERM or SIGCHLD (blocked: $mask)"
done <masks

# A cgroup with a quota of half a CPU: cgroup v2 where its cpu controller can be had,
# else the v1 hierarchy of the cpu controller.
why=
mounted() { sed -n "s/^[^ ]* [^ ]* [^ ]* [^ ]* \([^ ]*\) .* - $1 .*/\1/p" /proc/self/mountinfo | head -n 1; }
v2=$(mounted cgroup2)
v1=$(sed -n 's/^[^ ]* [^ ]* [^ ]* [^ ]* \([^ ]*\) .* - cgroup [^ ]* \(.*,\)\{0,1\}cpu\(,.*\)\{0,1\}$/\1/p' /proc/self/mountinfo | head -n 1)
if [ "$(id -u)" != 0 ]; then
  why="needs root (a cgroup of its own)"
elif [ -z "$second" ]; then
  why="needs two CPUs to show the quota bounding the mask"
elif [ -n "$v2" ] && grep -qw cpu "$v2/cgroup.controllers" 2>/dev/null &&
  { grep -qw cpu "$v2/cgroup.subtree_control" || echo +cpu >"$v2/cgroup.subtree_control"; } 2>/dev/null &&
  mkdir "$v2/gst-batch-jobs-$$" 2>/dev/null; then
  group=$v2/gst-batch-jobs-$$
  echo "50000 100000" >"$group/cpu.max" || why="cannot write $group/cpu.max"
elif [ -n "$v1" ] && mkdir "$v1/gst-batch-jobs-$$" 2>/dev/null; then
  group=$v1/gst-batch-jobs-$$
  { echo 100000 >"$group/cpu.cfs_period_us" && echo 50000 >"$group/cpu.cfs_quota_us"; } ||
    why="cannot write the quota in $group"
else
  why="cannot make a cgroup with the cpu controller here"
fi
if [ -n "$why" ]; then
  echo "gst-batch jobs: ok (the cgroup quota skipped: $why)"
  exit 0
fi
# shellcheck disable=SC2016 # expanded by the shell that moves into the group
[ "$(run_width quota sh -c 'echo $$ >"$0/cgroup.procs" && exec taskset -c "$1,$2" "$3" run "$4"' \
  "$group" "$first" "$second" "$gb")" = 1 ] || fail "in a cgroup of half a CPU, more than one task at a time"
echo "gst-batch jobs: ok"
