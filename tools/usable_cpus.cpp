#include "tools/usable_cpus.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tools/file_bytes.h"
#include "tools/lines.h"
#include "tools/numbers.h"

namespace tools {
namespace {

// The text without the line end that a kernel file ends with.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  return text;
}

// The words of a line, split at blanks.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  for (std::size_t at = 0; at < line.size();) {
    const std::size_t end = std::min(line.find(' ', at), line.size());
    if (end > at) out.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// Whether the comma-separated list holds the item.
bool lists(std::string_view list, std::string_view item) {
  for (std::size_t at = 0; at <= list.size();) {
    const std::size_t end = std::min(list.find(',', at), list.size());
    if (list.substr(at, end - at) == item) return true;
    at = end + 1;
  }
  return false;
}

// A path field of mountinfo with its octal escapes undone (\040 is a blank).
std::string unescaped(std::string_view field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    const std::optional<unsigned> code =
        field[i] == '\\' && i + 3 < field.size() ? parse_whole<unsigned>(field.substr(i + 1, 3), 8) : std::nullopt;
    if (code && *code < 256) {
      out += static_cast<char>(*code);
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

// A cgroup hierarchy that may limit the CPU: where it is mounted, the group the mount
// shows at its top, and whether it is cgroup v2.
struct Hierarchy {
  std::string point, root;
  bool v2 = false;
};

// The cgroup v2 mounts and the cgroup v1 mounts that hold the cpu controller, from the
// text of /proc/self/mountinfo ("ID PARENT DEV ROOT POINT OPTIONS [TAGS] - TYPE SOURCE
// SUPER").
std::vector<Hierarchy> cpu_hierarchies(std::string_view mountinfo) {
  std::vector<Hierarchy> out;
  Lines lines(mountinfo);
  for (std::string_view line; lines.next(line);) {
    const std::vector<std::string_view> w = words(line);
    const auto dash = std::find(w.begin() + std::min<std::ptrdiff_t>(6, std::ssize(w)), w.end(), "-");
    if (w.end() - dash < 4) continue;
    const std::string_view type = dash[1], super = dash[3];
    if (type == "cgroup2" || (type == "cgroup" && lists(super, "cpu")))
      out.push_back({unescaped(w[4]), unescaped(w[3]), type == "cgroup2"});
  }
  return out;
}

// The process's group in a hierarchy of the kind, from the text of /proc/self/cgroup
// ("0::PATH" for v2, "ID:CONTROLLERS:PATH" for v1).
std::optional<std::string> group_of(std::string_view proc_cgroup, bool v2) {
  Lines lines(proc_cgroup);
  for (std::string_view line; lines.next(line);) {
    const std::size_t first = line.find(':'), second = line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view id = line.substr(0, first), controllers = line.substr(first + 1, second - first - 1);
    if (v2 ? id == "0" && controllers.empty() : lists(controllers, "cpu")) return std::string(line.substr(second + 1));
  }
  return std::nullopt;
}

// The directories of the group and of each group above it up to the mount's top,
// deepest first. A group outside the part of the hierarchy that the mount shows leaves
// the mount's top alone.
std::vector<std::string> group_dirs(const Hierarchy& h, const std::string& group) {
  std::string below;
  if (h.root == "/") below = group;
  else if (group == h.root || group.starts_with(h.root + "/")) below = group.substr(h.root.size());
  if (below == "/") below.clear();
  std::vector<std::string> dirs;
  for (;;) {
    dirs.push_back(h.point + below);
    if (below.empty()) return dirs;
    below.resize(below.rfind('/'));
  }
}

// The CPUs the quota of the group in dir grants, or nullopt.
std::optional<unsigned> group_cpus(io::Platform& platform, const Hierarchy& h, const std::string& dir) {
  if (h.v2) {
    const std::optional<std::string> max = read_file(platform, dir + "/cpu.max");
    return max ? cpu_max_cpus(*max) : std::nullopt;
  }
  const std::optional<std::string> quota = read_file(platform, dir + "/cpu.cfs_quota_us");
  const std::optional<std::string> period = read_file(platform, dir + "/cpu.cfs_period_us");
  return quota && period ? quota_cpus(*quota, *period) : std::nullopt;
}

}  // namespace

std::optional<unsigned> quota_cpus(std::string_view quota, std::string_view period) {
  const std::optional<std::uint64_t> q = parse_whole<std::uint64_t>(trimmed(quota));
  const std::optional<std::uint64_t> p = parse_whole<std::uint64_t>(trimmed(period));
  if (!q || !p || *q == 0 || *p == 0) return std::nullopt;
  const std::uint64_t cpus = *q / *p + (*q % *p != 0);
  return static_cast<unsigned>(std::min<std::uint64_t>(cpus, std::numeric_limits<unsigned>::max()));
}

std::optional<unsigned> cpu_max_cpus(std::string_view cpu_max) {
  const std::vector<std::string_view> w = words(trimmed(cpu_max));
  if (w.size() != 2) return std::nullopt;
  return quota_cpus(w[0], w[1]);
}

std::optional<unsigned> cgroup_cpus(io::Platform& platform) {
  const std::optional<std::string> mountinfo = read_file(platform, "/proc/self/mountinfo");
  const std::optional<std::string> cgroup = read_file(platform, "/proc/self/cgroup");
  if (!mountinfo || !cgroup) return std::nullopt;
  std::optional<unsigned> fewest;
  for (const Hierarchy& h : cpu_hierarchies(*mountinfo)) {
    const std::optional<std::string> group = group_of(*cgroup, h.v2);
    if (!group) continue;
    for (const std::string& dir : group_dirs(h, *group))
      if (const std::optional<unsigned> n = group_cpus(platform, h, dir)) fewest = std::min(fewest.value_or(*n), *n);
  }
  return fewest;
}

unsigned affinity_cpus() {
  // A mask as large as the kernel's: sched_getaffinity fails with EINVAL on a smaller one.
  for (int n = 1024; n <= (1 << 22); n *= 2) {
    cpu_set_t* set = CPU_ALLOC(n);
    if (set == nullptr) break;
    const std::size_t size = CPU_ALLOC_SIZE(n);
    const int got = ::sched_getaffinity(0, size, set);
    const int error = errno;
    const int count = got == 0 ? CPU_COUNT_S(size, set) : 0;
    CPU_FREE(set);
    if (got == 0) return static_cast<unsigned>(std::max(count, 1));
    if (error != EINVAL) break;
  }
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1;
}

unsigned usable_cpus(io::Platform& platform) {
  const unsigned mask = affinity_cpus();
  return std::max(1u, std::min(mask, cgroup_cpus(platform).value_or(mask)));
}

}  // namespace tools
