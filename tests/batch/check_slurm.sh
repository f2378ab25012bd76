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

# The program as the array elements start it: logs "START <run directory>" and waits
# $GST_TEST_DELAY seconds (sbatch passes the environment on) before the real program.
mkdir wrap
cat >wrap/drevok <<SCRIPT
#!/bin/sh
echo "START \${PWD##*/}" >>"$work/starts"
[ -z "\${GST_TEST_DELAY:-}" ] || sleep "\$GST_TEST_DELAY"
exec "$bindir/drevok"
SCRIPT
chmod +x wrap/drevok
twice() { sort "$work/starts" | uniq -d; }

# The local path, as the reference.
"$gb" prepare -l list drevok "data dir" local >/dev/null
rc=0
"$gb" run -j 2 local >/dev/null 2>&1 || rc=$?
[ "$rc" = 1 ] || fail "local run: status $rc"

# The Slurm path, one task to an element, into a directory whose name needs quoting, 3
# elements at a time, with sbatch options passed through. 22 tasks and MaxArraySize 8
# make three arrays.
slurm="$work/slurm out 'x' \$y"
"$gb" prepare -b wrap -l list drevok "data dir" "$slurm" >/dev/null
: >starts
submit_and_wait "$slurm" --pack 1 --throttle 3 --partition test --time 5 --sbatch=--nice=0
[ "$(grep -c '^array job ' submit.out)" = 3 ] || fail "not split into three arrays: $(cat submit.out)"
grep -q '^array job [0-9]*: tasks 17-22$' submit.out || fail "third array: $(cat submit.out)"
grep -q '^gather job [0-9]*$' submit.out || fail "no gather job: $(cat submit.out)"
for f in gathered.RES index failures; do cmp "local/$f" "$slurm/$f" || fail "$f differs between local and Slurm"; done
[ "$(wc -l <"$slurm/failures")" = 3 ] || fail "failures: $(cat "$slurm/failures")"
[ "$(wc -l <starts)" = 22 ] && [ -z "$(twice)" ] || fail "starts: $(sort starts | uniq -c)"
rc=0
"$gb" status "$slurm" >status.out || rc=$?
[ "$rc" = 1 ] && grep -qx "22 tasks: 19 done, 3 failed, 0 pending" status.out || fail "status: $rc $(cat status.out)"
grep -qx "slurm: 0 jobs or array tasks queued or running" status.out || fail "status of the queue: $(cat status.out)"
# The check's reports are those of the runs on the cluster.
"$gb" check -l list drevok "data dir" >check.out 2>/dev/null || true
expected_check | cmp - check.out || fail "check: $(cat check.out)"
failures_as_reports "$slurm/failures" | cmp - "$(check_as_reports check.out >check.reports && echo check.reports)" ||
  fail "check and the cluster's runs disagree"

# Packed by default: MaxArraySize 8 makes 22 tasks one array of 8 elements, 3 tasks to
# an element, with the bytes of the local run.
"$gb" prepare -l list drevok "data dir" packed >/dev/null
submit_and_wait packed
grep -qx 'array job [0-9]*: tasks 1-22, 3 to an element' submit.out || fail "packed: $(cat submit.out)"
[ "$(grep -c '^array job ' submit.out)" = 1 ] || fail "packed into more than one array: $(cat submit.out)"
for f in gathered.RES index failures; do cmp "local/$f" "packed/$f" || fail "packed: $f differs from the local run"; done

# While jobs of a submit are queued (held here), a second submit and a run are refused.
"$gb" prepare -l list drevok "data dir" held >/dev/null
"$gb" submit --sbatch=--hold held >submit.out 2>submit.err || fail "held submit: $(cat submit.err)"
ids=$(sed -n 's/^\(array\|gather\) job \([0-9]*\).*/\2/p' submit.out | paste -sd' ' -)
for step in submit run; do
  rc=0
  "$gb" "$step" held >/dev/null 2>refused.err || rc=$?
  [ "$rc" = 2 ] && [ "$(wc -l <refused.err)" = 1 ] &&
    grep -q "^gst-batch: .*/held: [0-9]* jobs of an earlier submit are still queued or running (.*); wait, scancel them, or give --force$" refused.err ||
    fail "$step while jobs are queued: status $rc: $(cat refused.err)"
done
# shellcheck disable=SC2086 # one word per job id
scancel $ids
# shellcheck disable=SC2016 # $1 belongs to the inner shell
cluster_wait 60 sh -c '[ -z "$(squeue -h -o %i 2>/dev/null)" ]' || fail "held jobs not cancelled: $(squeue)"

# Resume after the fix: exactly the three failed tasks go out; the others keep their
# marker; the result equals a clean local run.
for d in "$slurm"/000*; do [ "$(head -n 1 "$d/status")" = 0 ] && : >"$d/marker"; done
fix_collection .
: >starts
submit_and_wait "$slurm" --throttle 3
sed -n 's/^array job [0-9]*: tasks //p' submit.out | paste -sd' ' - | grep -qx '5,11,16' ||
  fail "resubmitted: $(cat submit.out)"
[ "$(find "$slurm" -name marker | wc -l)" = 19 ] || fail "a successful task ran again"
[ "$(sort starts | paste -sd' ' -)" = "START 00005 START 00011 START 00016" ] || fail "resumed starts: $(cat starts)"
"$gb" prepare -l list drevok "data dir" clean >/dev/null && "$gb" run clean >/dev/null || fail "clean local run"
for f in gathered.RES index failures; do cmp "clean/$f" "$slurm/$f" || fail "resumed $f differs from a clean run"; done
"$gb" status "$slurm" | grep -qx "22 tasks: 22 done, 0 failed, 0 pending" || fail "status after the resume"
"$gb" submit "$slurm" | grep -q "^nothing to submit" || fail "submit with nothing left"

# scancel of one element while its task runs: the task shows as started and not
# finished; the resubmission runs it, and only it, again; nothing runs twice at once.
"$gb" prepare -b wrap -l list drevok "data dir" cancelled >/dev/null
: >starts
GST_TEST_DELAY=2 "$gb" submit --pack 1 --throttle 2 cancelled >submit.out 2>submit.err || fail "submit: $(cat submit.err)"
first=$(sed -n 's/^array job \([0-9]*\).*/\1/p' submit.out | head -n 1)
started_2() { grep -qx "START 00002" "$work/starts"; }
cluster_wait 60 started_2 || fail "task 2 never started"
scancel "${first}_1"
ids=$(sed -n 's/^\(array\|gather\) job \([0-9]*\).*/\2/p' submit.out | paste -sd, -)
# shellcheck disable=SC2016 # $1 belongs to the inner shell
cluster_wait 180 sh -c '[ -z "$(squeue -h -j "$1" -o %i 2>/dev/null)" ]' sh "$ids" || fail "jobs $ids still queued: $(squeue)"
grep -qx "run 00002 (control file controls/02 good.DAT) started but did not finish" cancelled/failures ||
  fail "cancelled task: $(cat cancelled/failures)"
submit_and_wait cancelled
grep -qx 'array job [0-9]*: tasks 2' submit.out || fail "resubmitted after the cancel: $(cat submit.out)"
[ "$(grep -c '^START 00002$' starts)" = 2 ] && [ "$(grep -v '^START 00002$' starts | sort | uniq -d)" = "" ] ||
  fail "starts after the cancel: $(sort starts | uniq -c)"
for f in gathered.RES index failures; do cmp "clean/$f" "cancelled/$f" || fail "after the cancel: $f differs from a clean run"; done

# slurmctld stopped while jobs of a submit may still be queued: status says so in one
# line beside the tally, and run refuses unless --force (the last case: the cluster
# stays down).
"$gb" prepare -l list drevok "data dir" down >/dev/null
"$gb" submit --sbatch=--hold down >submit.out 2>submit.err || fail "held submit: $(cat submit.err)"
"$gb" status down >status.out || true
grep -qx "slurm: [1-9][0-9]* jobs or array tasks queued or running" status.out || fail "held jobs: $(cat status.out)"
ctld=$(cat "$cluster/slurmctld.pid")
kill "$ctld"
# shellcheck disable=SC2016 # $1 belongs to the inner shell
cluster_wait 30 sh -c '! kill -0 "$1" 2>/dev/null' sh "$ctld" || fail "slurmctld did not stop"
rc=0
"$gb" status down >status.out 2>status.err || rc=$?
[ "$rc" = 1 ] && [ "$(cat status.err)" = "" ] && [ "$(wc -l <status.out)" = 2 ] &&
  grep -qx "22 tasks: 0 done, 0 failed, 22 pending" status.out &&
  grep -qx "slurm: cannot tell which jobs are queued or running: squeue failed with exit status [0-9]*" status.out ||
  fail "status with slurmctld down: $rc $(cat status.out status.err)"
rc=0
"$gb" run down >/dev/null 2>run.err || rc=$?
[ "$rc" = 2 ] && [ "$(wc -l <run.err)" = 1 ] &&
  grep -q "^gst-batch: $work/down: cannot tell whether jobs of an earlier submit are still queued or running (squeue failed with exit status [0-9]*); give --force to go ahead$" run.err ||
  fail "run with slurmctld down: $rc $(cat run.err)"
[ ! -e down/00001/status ] || fail "a refused run started a task"
"$gb" run --force down >/dev/null 2>&1 || fail "run --force with slurmctld down: $?"
for f in gathered.RES index failures; do cmp "clean/$f" "down/$f" || fail "forced run: $f differs from a clean run"; done

# The batch script the jobs run passes shellcheck.
if command -v shellcheck >/dev/null; then shellcheck "$slurm/slurm/step.sh" || fail "shellcheck of the job script"; fi
echo "gst-batch slurm: ok"
