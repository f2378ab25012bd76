#pragma once
// How many CPUs this process may keep busy: the CPUs of its affinity mask, bounded by
// the CPU quota of its control group and of every group above it. The tools size their
// pools from it, not from the machine's processors: under `taskset`, a cluster's
// allocation or a container's quota the machine has more than the process may use.
#include <optional>
#include <string_view>

namespace io {
class Platform;
}

namespace tools {

// The CPUs a quota of `quota` microseconds in every `period` grants, rounded up (at
// least 1); nullopt for no limit ("max", or -1 as cgroup v1 writes it) and for text
// that is no quota. Each text may end in a line end.
std::optional<unsigned> quota_cpus(std::string_view quota, std::string_view period);
// The same from a cgroup v2 cpu.max: "QUOTA PERIOD" or "max PERIOD".
std::optional<unsigned> cpu_max_cpus(std::string_view cpu_max);

// The fewest CPUs that the quotas of the process's cgroups grant, from its own group up
// to the root of each hierarchy that holds the cpu controller (cgroup v2 cpu.max, v1
// cpu.cfs_quota_us over cpu.cfs_period_us); nullopt where none limits it or none can be
// read. /proc/self/mountinfo and /proc/self/cgroup say where the groups are; every file
// is read through the platform.
std::optional<unsigned> cgroup_cpus(io::Platform& platform);

// The CPUs of the process's affinity mask; at least 1.
unsigned affinity_cpus();

// The CPUs the process may use: the affinity mask's, bounded by the cgroup quotas;
// at least 1.
unsigned usable_cpus(io::Platform& platform);

}  // namespace tools
