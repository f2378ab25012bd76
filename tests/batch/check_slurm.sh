#!/bin/sh
# gst-batch on a real Slurm cluster: a single-node cluster on localhost started here,
# with a MaxArraySize small enough that the tasks go out as several arrays. The
# gathered files equal those of the local path byte for byte; a resume after the fix
# submits only the failed tasks. Status 77 (skipped) without the Slurm packages or
# root, except under CI=true, where that is a failure.
set -eu
bindir=$1 examples=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/collection.sh"
. "$here/slurm_cluster.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }
if ! cluster_have || [ "$(id -u)" != 0 ]; then
  [ "${CI:-}" = true ] && fail "Slurm packages (slurmctld slurmd munge) or root missing"
  echo "SKIPPED: needs root and slurmctld, slurmd, munge"
  exit 77
fi
work=$(mktemp -d)
cluster=$work/cluster
trap 'cluster_stop "$cluster"; rm -rf "$work"' EXIT
chmod 0755 "$work"
cluster_start "$cluster" 8 || fail "cluster did not start: $(tail -n 20 "$cluster"/*.log 2>&1)"
cd "$work"
gb=$bindir/gst-batch
make_collection . "$examples"

# submit_and_wait OUTDIR OPTION...: submits, keeps what it prints in submit.out and
# waits (at most 120 s) until none of the jobs is left in the queue.
submit_and_wait() {
  out=$1
  shift
  "$gb" submit "$@" "$out" >submit.out 2>submit.err || fail "submit: status $?: $(cat submit.err)"
  ids=$(sed -n 's/^\(array\|gather\) job \([0-9]*\).*/\2/p' submit.out | paste -sd, -)
  [ -n "$ids" ] || fail "no job ids: $(cat submit.out)"
  # shellcheck disable=SC2016 # $1 belongs to the inner shell
  cluster_wait 120 sh -c '[ -z "$(squeue -h -j "$1" -o %i 2>/dev/null)" ]' sh "$ids" ||
    fail "jobs $ids still queued: $(squeue)"
}

# The local path, as the reference.
"$gb" prepare -l list drevok "data dir" local >/dev/null
rc=0
"$gb" run -j 2 local >/dev/null 2>&1 || rc=$?
[ "$rc" = 1 ] || fail "local run: status $rc"

# The Slurm path, into a directory whose name needs quoting, 3 tasks at a time, with
# sbatch options passed through. 22 tasks and MaxArraySize 8 make three arrays.
slurm="$work/slurm out 'x' \$y"
"$gb" prepare -l list drevok "data dir" "$slurm" >/dev/null
submit_and_wait "$slurm" --throttle 3 --partition test --time 5 --sbatch=--nice=0
[ "$(grep -c '^array job ' submit.out)" = 3 ] || fail "not split into three arrays: $(cat submit.out)"
grep -q '^array job [0-9]*: tasks 17-22$' submit.out || fail "third array: $(cat submit.out)"
grep -q '^gather job [0-9]*$' submit.out || fail "no gather job: $(cat submit.out)"
for f in gathered.RES index failures; do cmp "local/$f" "$slurm/$f" || fail "$f differs between local and Slurm"; done
[ "$(wc -l <"$slurm/failures")" = 3 ] || fail "failures: $(cat "$slurm/failures")"
rc=0
"$gb" status "$slurm" >status.out || rc=$?
[ "$rc" = 1 ] && grep -qx "22 tasks: 19 done, 3 failed, 0 pending" status.out || fail "status: $rc $(cat status.out)"
grep -qx "slurm: 0 jobs or array tasks queued or running" status.out || fail "status of the queue: $(cat status.out)"
# The check's reports are those of the runs on the cluster.
"$gb" check -l list drevok "data dir" >check.out 2>/dev/null || true
expected_check | cmp - check.out || fail "check: $(cat check.out)"
failures_as_reports "$slurm/failures" | cmp - "$(check_as_reports check.out >check.reports && echo check.reports)" ||
  fail "check and the cluster's runs disagree"

# Resume after the fix: exactly the three failed tasks go out (task 16 lies beyond
# MaxArraySize of task 5, so in an array of its own); the others keep their marker; the
# result equals a clean local run.
for d in "$slurm"/000*; do [ "$(head -n 1 "$d/status")" = 0 ] && : >"$d/marker"; done
fix_collection .
submit_and_wait "$slurm" --throttle 3
sed -n 's/^array job [0-9]*: tasks //p' submit.out | paste -sd' ' - | grep -qx '5,11 16' ||
  fail "resubmitted: $(cat submit.out)"
[ "$(find "$slurm" -name marker | wc -l)" = 19 ] || fail "a successful task ran again"
"$gb" prepare -l list drevok "data dir" clean >/dev/null && "$gb" run clean >/dev/null || fail "clean local run"
for f in gathered.RES index failures; do cmp "clean/$f" "$slurm/$f" || fail "resumed $f differs from a clean run"; done
"$gb" status "$slurm" | grep -qx "22 tasks: 22 done, 0 failed, 0 pending" || fail "status after the resume"
"$gb" submit "$slurm" | grep -q "^nothing to submit" || fail "submit with nothing left"

# The batch script the jobs run passes shellcheck.
if command -v shellcheck >/dev/null; then shellcheck "$slurm/slurm/step.sh" || fail "shellcheck of the job script"; fi
echo "gst-batch slurm: ok"
