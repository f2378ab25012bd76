# shellcheck shell=sh
# Sourced by the Slurm checks: a single-node Slurm cluster on localhost with a private
# munge daemon, all state under one directory. Needs root, slurmctld, slurmd and munged.
#
#   cluster_start DIR MAXARRAYSIZE   starts the daemons, waits until the node is idle,
#                                    exports SLURM_CONF
#   cluster_stop DIR                 stops them through their pid files

# cluster_have: whether the packages are installed.
cluster_have() {
  command -v slurmctld >/dev/null && command -v slurmd >/dev/null &&
    command -v munged >/dev/null && command -v sbatch >/dev/null
}

# cluster_wait SECONDS COMMAND...: runs COMMAND once every 0.2 s until it succeeds;
# fails after SECONDS.
cluster_wait() {
  tries=$(($1 * 5))
  shift
  while ! "$@"; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || return 1
    sleep 0.2
  done
}

cluster_node_idle() { [ "$(sinfo -h -o %t 2>/dev/null)" = idle ]; }

cluster_start() {
  dir=$1 maxarray=$2
  mkdir -p "$dir/munge" "$dir/state" "$dir/spool"
  chmod 0755 "$dir" "$dir/munge"
  # munged insists on a key only it can read and a socket directory it owns.
  dd if=/dev/urandom of="$dir/munge/key" bs=1024 count=1 2>/dev/null
  chown -R munge:munge "$dir/munge"
  chmod 0600 "$dir/munge/key"
  runuser -u munge -- munged --socket="$dir/munge/socket" --key-file="$dir/munge/key" \
    --pid-file="$dir/munge/pid" --log-file="$dir/munge/log" --seed-file="$dir/munge/seed" ||
    return 1

  host=$(hostname -s)
  # Ports derived from the process id, so that two clusters on one machine do not meet.
  port=$((20000 + ($$ % 2000) * 2))
  {
    echo "ClusterName=gsttest"
    echo "SlurmctldHost=$host(127.0.0.1)"
    echo "SlurmctldPort=$port"
    echo "SlurmdPort=$((port + 1))"
    echo "AuthType=auth/munge"
    echo "CredType=cred/munge"
    echo "AuthInfo=socket=$dir/munge/socket"
    echo "SlurmUser=root"
    echo "SlurmdUser=root"
    echo "StateSaveLocation=$dir/state"
    echo "SlurmdSpoolDir=$dir/spool"
    echo "SlurmctldPidFile=$dir/slurmctld.pid"
    echo "SlurmdPidFile=$dir/slurmd.pid"
    echo "SlurmctldLogFile=$dir/slurmctld.log"
    echo "SlurmdLogFile=$dir/slurmd.log"
    echo "ProctrackType=proctrack/linuxproc"
    echo "TaskPlugin=task/none"
    echo "JobAcctGatherType=jobacct_gather/none"
    echo "AccountingStorageType=accounting_storage/none"
    echo "JobCompType=jobcomp/none"
    echo "SelectType=select/cons_tres"
    echo "SelectTypeParameters=CR_Core"
    echo "SchedulerType=sched/backfill"
    echo "SchedulerParameters=batch_sched_delay=0,sched_min_interval=100000"
    echo "MaxArraySize=$maxarray"
    echo "ReturnToService=2"
    echo "MpiDefault=none"
    echo "SlurmdTimeout=30"
    echo "$(slurmd -C | head -n 1) NodeAddr=127.0.0.1 State=UNKNOWN"
    echo "PartitionName=test Nodes=ALL Default=YES MaxTime=INFINITE State=UP"
  } >"$dir/slurm.conf"
  SLURM_CONF=$dir/slurm.conf
  export SLURM_CONF
  slurmctld -f "$SLURM_CONF" -i || return 1
  slurmd -f "$SLURM_CONF" || return 1
  cluster_wait 30 cluster_node_idle
}

# cluster_stop DIR: every daemon that left a pid file gets SIGTERM and a bounded wait.
cluster_stop() {
  for pidfile in "$1/slurmd.pid" "$1/slurmctld.pid" "$1/munge/pid"; do
    [ -f "$pidfile" ] || continue
    pid=$(cat "$pidfile")
    kill "$pid" 2>/dev/null || continue
    # shellcheck disable=SC2016 # $1 belongs to the inner shell
    cluster_wait 10 sh -c '! kill -0 "$1" 2>/dev/null' sh "$pid" || kill -9 "$pid" 2>/dev/null
  done
  return 0
}
