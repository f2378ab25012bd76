// The CPUs a process may use: a cgroup's quota read as the kernel writes it, the groups
// of the process found from its mounts and walked up to the top, and the affinity mask
// of the process itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "io/platform.h"
#include "support/cpu_mask.h"
#include "tools/usable_cpus.h"

namespace {

// Files held in memory, by their full names; nothing else exists.
class FilesPlatform : public io::Platform {
 public:
  // Takes the map by value, so the double owns its texts and a test may pass a temporary.
  explicit FilesPlatform(std::map<std::string, std::string> files) : files_(std::move(files)) {}
  int open_existing(const std::string& path, io::Access) override {
    const auto it = files_.find(path);
    if (it == files_.end()) return -ENOENT;
    // The handle is the index of the new entry, which starts at offset 0; opening one path twice
    // gives two handles with separate offsets.
    open_.push_back({&it->second, 0});
    return static_cast<int>(open_.size() - 1);
  }
  // The files are read only: creating one fails with -EROFS, writing and truncating with -EBADF.
  int create_new(const std::string&, io::Access) override { return -EROFS; }
  bool exists(const std::string& path) override { return files_.contains(path); }
  bool is_directory(int) override { return false; }
  // Paths come back unchanged because the map's keys are already full names; altering one would
  // make its lookup miss.
  std::string full_path(const std::string& path) override { return path; }
  // Hands out at most n bytes and moves the offset on: a text of 8 bytes asked for 64 gives 8,
  // then 0 as the end of file. A handle outside open_ makes at() throw.
  std::int64_t read(int handle, char* buf, std::size_t n) override {
    auto& [text, at] = open_.at(static_cast<std::size_t>(handle));
    // The offset never passes the text's size, so this unsigned subtraction cannot wrap.
    const std::size_t k = std::min(n, text->size() - at);
    std::memcpy(buf, text->data() + at, k);
    at += k;
    return static_cast<std::int64_t>(k);
  }
  int write(int, const char*, std::size_t) override { return -EBADF; }
  // Fails as a pipe would, so the code under test has to read a file in order from its start.
  int seek(int, std::int64_t) override { return -ESPIPE; }
  int truncate(int, std::int64_t) override { return -EBADF; }
  // The entry stays in open_ after closing, so a handle number is not reused within one platform.
  int close(int) override { return 0; }
  int write_stdout(std::string_view) override { return 0; }
  int write_stderr(std::string_view) override { return 0; }

 private:
  std::map<std::string, std::string> files_;
  // For each handle, the text and the offset of its next byte. The pointers aim into files_, whose
  // nodes stay put while nothing is erased from it.
  std::vector<std::pair<const std::string*, std::size_t>> open_;
};

// The result is quota over period, rounded up: 150000 / 100000 is 1.5 and gives 2. Text that is
// not two plain decimal numbers, or that has a zero in either place, means no quota.
TEST(UsableCpus, QuotaRoundedUp) {
  struct Case {
    const char* cpu_max;
    std::optional<unsigned> cpus;
  };
  const Case cases[] = {
      {"50000 100000\n", 1u},    // half a CPU counts as one
      {"100000 100000\n", 1u},   //
      {"100001 100000\n", 2u},   // a little more than one
      {"150000 100000", 2u},     // without its line end
      {"800000 100000\n", 8u},   //
      {"1000 1000000\n", 1u},    // a thousandth
      {"max 100000\n", std::nullopt},
      {"0 100000\n", std::nullopt},
      {"50000 0\n", std::nullopt},
      {"50000\n", std::nullopt},
      {"50000 100000 7\n", std::nullopt},
      {"5e4 100000\n", std::nullopt},
      {"-50000 100000\n", std::nullopt},
      {"", std::nullopt},
      {"99999999999999999999 100000\n", std::nullopt},  // no 64-bit number
      {"18446744073709551615 1\n", 4294967295u},        // more CPUs than an unsigned counts
  };
  // The quotes in the message make an empty text or a trailing line end visible.
  for (const Case& c : cases) EXPECT_EQ(tools::cpu_max_cpus(c.cpu_max), c.cpus) << "'" << c.cpu_max << "'";
  // cgroup v1: the quota and the period in files of their own, -1 for none.
  EXPECT_EQ(tools::quota_cpus("250000\n", "100000\n"), 3u);
  EXPECT_EQ(tools::quota_cpus("-1\n", "100000\n"), std::nullopt);
  // A period file with just a line end has no number to divide by, so the valid quota beside it
  // counts for nothing.
  EXPECT_EQ(tools::quota_cpus("250000\n", "\n"), std::nullopt);
}

// The mounts of a machine with cgroup v2 alone, and one with the v1 controllers beside a
// v2 hierarchy that holds none of them.
constexpr const char* kUnified =
    "25 30 0:23 / /sys rw,nosuid shared:7 - sysfs sysfs rw\n"
    "29 25 0:26 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:4 - cgroup2 cgroup2 rw,nsdelegate\n";
// These lines go straight from the mount options to the dash, while those of kUnified have a
// "shared:" field between, so a parser has to look for the dash instead of counting fields. The v1
// controllers are named after it, in the last field.
constexpr const char* kHybrid =
    "36 27 0:32 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
    "37 36 0:33 / /sys/fs/cgroup/cpu,cpuacct rw,relatime - cgroup cgroup rw,cpu,cpuacct\n"
    "38 36 0:34 / /sys/fs/cgroup/cpuset rw,relatime - cgroup cgroup rw,cpuset\n"
    "46 36 0:42 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";

// The process's group comes from /proc/self/cgroup and its directory from mountinfo; the fewest
// CPUs found from there up to the mount's top is the answer. A group at "max" or -1 sets no limit
// but does not end the walk.
TEST(UsableCpus, QuotaOfTheGroupsFromTheProcessUp) {
  using Files = std::map<std::string, std::string>;
  struct Case {
    const char* what;
    Files files;
    std::optional<unsigned> cpus;
  };
  const std::string v2 = "/sys/fs/cgroup", v1 = "/sys/fs/cgroup/cpu,cpuacct";
  // Some cases plant a quota that must not be used. With the mount root /docker/f00d, the group
  // /docker/f00d/inner lies at /inner below the mount point: it gives 4, the top gives 3, and 3
  // wins. The file under the unstripped path would have given 1.
  const Case cases[] = {
      {"v2: the group's own quota",
       {{"/proc/self/mountinfo", kUnified},
        {"/proc/self/cgroup", "0::/job/step\n"},
        {v2 + "/job/step/cpu.max", "250000 100000\n"},
        {v2 + "/job/cpu.max", "max 100000\n"}},
       3u},
      {"v2: a group above with less",
       {{"/proc/self/mountinfo", kUnified},
        {"/proc/self/cgroup", "0::/job/step\n"},
        {v2 + "/job/step/cpu.max", "max 100000\n"},
        {v2 + "/job/cpu.max", "150000 100000\n"}},
       2u},
      {"v2: the top of the mount counts (a container's own group)",
       {{"/proc/self/mountinfo", kUnified},
        {"/proc/self/cgroup", "0::/\n"},
        {v2 + "/cpu.max", "50000 100000\n"}},
       1u},
      {"v2: no quota anywhere",
       {{"/proc/self/mountinfo", kUnified},
        {"/proc/self/cgroup", "0::/user.slice/session-1.scope\n"},
        {v2 + "/user.slice/session-1.scope/cpu.max", "max 100000\n"},
        {v2 + "/user.slice/cpu.max", "max 100000\n"}},
       std::nullopt},
      {"v2: a mount that shows the hierarchy from the process's group down",
       {{"/proc/self/mountinfo",
         "29 25 0:26 /docker/f00d /sys/fs/cgroup rw,relatime - cgroup2 cgroup2 rw\n"},
        {"/proc/self/cgroup", "0::/docker/f00d/inner\n"},
        {v2 + "/inner/cpu.max", "400000 100000\n"},
        {v2 + "/cpu.max", "300000 100000\n"},
        {v2 + "/docker/f00d/inner/cpu.max", "50000 100000\n"}},
       3u},
      {"v2: a group outside what the mount shows: the mount's top alone",
       {{"/proc/self/mountinfo",
         "29 25 0:26 /docker/f00d /sys/fs/cgroup rw,relatime - cgroup2 cgroup2 rw\n"},
        {"/proc/self/cgroup", "0::/elsewhere\n"},
        {v2 + "/elsewhere/cpu.max", "50000 100000\n"},
        {v2 + "/cpu.max", "200000 100000\n"}},
       2u},
      {"v2: a mount point with a blank, escaped in mountinfo",
       {{"/proc/self/mountinfo", "29 25 0:26 / /mnt/c\\040g rw shared:4 master:1 - cgroup2 none rw\n"},
        {"/proc/self/cgroup", "0::/a\n"},
        {"/mnt/c g/a/cpu.max", "200000 100000\n"}},
       2u},
      {"v1: the cpu controller's group, not those of cpuset or cpuacct alone",
       {{"/proc/self/mountinfo", kHybrid},
        {"/proc/self/cgroup", "9:cpuset:/other\n4:cpuacct,cpu:/slurm/job7\n0::/x\n"},
        {v1 + "/slurm/job7/cpu.cfs_quota_us", "200000\n"},
        {v1 + "/slurm/job7/cpu.cfs_period_us", "100000\n"},
        {v1 + "/slurm/cpu.cfs_quota_us", "-1\n"},
        {v1 + "/slurm/cpu.cfs_period_us", "100000\n"},
        {"/sys/fs/cgroup/cpuset/other/cpu.cfs_quota_us", "50000\n"},
        {"/sys/fs/cgroup/cpuset/other/cpu.cfs_period_us", "100000\n"},
        {"/sys/fs/cgroup/unified/x/cpu.max", "max 100000\n"}},
       2u},
      {"v1 and v2 both limit: the fewer",
       {{"/proc/self/mountinfo", kHybrid},
        {"/proc/self/cgroup", "4:cpu,cpuacct:/a\n0::/b\n"},
        {v1 + "/a/cpu.cfs_quota_us", "400000\n"},
        {v1 + "/a/cpu.cfs_period_us", "100000\n"},
        {"/sys/fs/cgroup/unified/b/cpu.max", "300000 100000\n"}},
       3u},
      {"v1: a quota without its period is none",
       {{"/proc/self/mountinfo", kHybrid},
        {"/proc/self/cgroup", "4:cpu,cpuacct:/a\n"},
        {v1 + "/a/cpu.cfs_quota_us", "100000\n"}},
       std::nullopt},
      {"no cgroup file", {{"/proc/self/mountinfo", kUnified}, {v2 + "/cpu.max", "50000 100000\n"}}, std::nullopt},
      {"no mountinfo", {{"/proc/self/cgroup", "0::/\n"}, {v2 + "/cpu.max", "50000 100000\n"}}, std::nullopt},
  };
  for (const Case& c : cases) {
    // A new platform for each case, so no file of an earlier case can be found.
    FilesPlatform files(c.files);
    EXPECT_EQ(tools::cgroup_cpus(files), c.cpus) << c.what;
  }
}

// The usable count is the smaller of the affinity mask and the quota, and the mask alone where
// there is no quota.
TEST(UsableCpus, TheAffinityMaskUnderTheQuota) {
  for (int count : {1, 2}) {
    const testing_support::FewerCpus held(count);
    if (!held.held()) continue;  // a machine of one CPU
    EXPECT_EQ(tools::affinity_cpus(), static_cast<unsigned>(count));
    // At most, not equal: the real platform may show a quota of this machine below the mask.
    EXPECT_LE(tools::usable_cpus(io::posix_platform()), static_cast<unsigned>(count));
    // With no files at all there is neither mountinfo nor a cgroup file, so the mask decides.
    FilesPlatform no_quota({});
    EXPECT_EQ(tools::usable_cpus(no_quota), static_cast<unsigned>(count));
    // Half a CPU rounds up to 1, which wins over a mask of 2 and equals a mask of 1.
    FilesPlatform half({{"/proc/self/mountinfo", kUnified},
                        {"/proc/self/cgroup", "0::/\n"},
                        {"/sys/fs/cgroup/cpu.max", "50000 100000\n"}});
    EXPECT_EQ(tools::usable_cpus(half), 1u);
  }
  // A quota above the mask leaves the mask.
  FilesPlatform many({{"/proc/self/mountinfo", kUnified},
                      {"/proc/self/cgroup", "0::/\n"},
                      {"/sys/fs/cgroup/cpu.max", "100000000 1000\n"}});
  // The quota is 100000000 / 1000, or 100000 CPUs. The expected value is asked for, since the
  // machine's own count is not known here.
  EXPECT_EQ(tools::usable_cpus(many), tools::affinity_cpus());
}

}  // namespace
