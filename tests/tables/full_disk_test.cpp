// A real full disk: a small tmpfs mounted for the test holds the result file (or the
// whole run). Needs the right to mount; skipped with a note where that is refused.
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/both_programs.h"
#include "support/expected_reports.h"
#include "support/program_run.h"
#include "support/table_text.h"

namespace {

namespace fs = std::filesystem;
using testing_support::kNineLines;
using testing_support::lines;
using testing_support::many_blocks;
using testing_support::Program;
using testing_support::programs;
using testing_support::repeated;
using testing_support::report;
using testing_support::TempDir;

// A tmpfs of the given size mounted at `at` while the object lives.
class Tmpfs {
 public:
  Tmpfs(fs::path at, std::size_t bytes, const std::string& more_options = "") : at_(std::move(at)) {
    fs::create_directory(at_);
    const std::string options = "size=" + std::to_string(bytes) + more_options;
    if (::mount("gsttest", at_.c_str(), "tmpfs", 0, options.c_str()) == 0)
      mounted_ = true;
    else
      why_ = std::string("mounting a tmpfs was refused (") + std::strerror(errno) + ")";
  }
  ~Tmpfs() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  Tmpfs(const Tmpfs&) = delete;
  Tmpfs& operator=(const Tmpfs&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }
  std::size_t free_bytes() const {
    struct statvfs s{};
    ::statvfs(at_.c_str(), &s);
    return static_cast<std::size_t>(s.f_bavail) * s.f_frsize;
  }

 private:
  fs::path at_;
  bool mounted_ = false;
  std::string why_;
};

const std::string kEcho = "A       .GST";
const std::string kLastRowTmp = testing_support::scratch_records("·21.25····1.0····1.0···0.0···0.0···0.0");
constexpr std::size_t kBlock = 1024;  // the result file is written in blocks of this size

// The result file "m/R" + extension lives on a 64 KiB tmpfs at m; everything else is
// on the ordinary disk. `lines_wanted(free)` says how many result lines the run makes.
template <typename LinesWanted>
void run_with_result_on_small_disk(const std::string& statement, LinesWanted lines_wanted) {
  for (const Program& p : programs()) {
    SCOPED_TRACE(p.control);
    TempDir dir;
    Tmpfs disk(dir.path() / "m", 64 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << disk.why();
    const std::size_t free = disk.free_bytes();
    ASSERT_EQ(free % kBlock, 0u);
    const std::size_t n = lines_wanted(free, p.nine_lines.size());

    dir.write(p.control, lines({"m/R"}) + p.parameters + lines({"A"}));
    dir.write("A.GST", many_blocks(n));
    testing_support::RunResult r = testing_support::run_program(p.exe, dir.path());

    // Reported once, at the statement that met it; the lines of the blocks that reached
    // the disk are all there, and only whole lines.
    EXPECT_EQ(r.err, report(6422, statement, "m/R" + p.extension));
    EXPECT_EQ(r.out, kEcho + "\r\n");
    EXPECT_EQ(r.status, 1);
    const std::size_t whole = free / p.nine_lines.size();
    EXPECT_EQ(dir.read("m/R" + p.extension), repeated(p.nine_lines, whole));
    EXPECT_EQ(dir.read("TMP"), kLastRowTmp);
  }
}

// Many blocks more than the disk holds: a block write during the run fails.
TEST(FullDisk, DuringTheRun) {
  run_with_result_on_small_disk("WRITE", [](std::size_t free, std::size_t line) { return free / line + 100; });
}

// Just more than the disk holds: every whole block fits, the rest fails when the frame
// closes the result file before the stop.
TEST(FullDisk, AtTheCloseOfTheResultFile) {
  run_with_result_on_small_disk("CLOSE", [](std::size_t free, std::size_t line) {
    const std::size_t n = free / line + 1;
    EXPECT_LT(n * line - free, kBlock);
    return n;
  });
}

// No room even for the result file's entry (a disk out of inodes): its creation fails.
TEST(FullDisk, NoRoomToCreateTheResultFile) {
  for (const Program& p : programs()) {
    SCOPED_TRACE(p.control);
    TempDir dir;
    Tmpfs disk(dir.path() / "m", 64 * 1024, ",nr_inodes=1");  // the directory itself takes it
    if (!disk.mounted()) GTEST_SKIP() << disk.why();
    dir.write(p.control, lines({"m/R"}) + p.parameters + lines({"A"}));
    dir.write("A.GST", kNineLines);
    testing_support::RunResult r = testing_support::run_program(p.exe, dir.path());
    EXPECT_EQ(r.err, report(6422, "OPEN", "m/R" + p.extension));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(dir.exists("m/R" + p.extension));
    EXPECT_EQ(dir.read("TMP"), "");
  }
}

// The whole run on a disk with one page left: the result line takes it, and "TMP",
// written when the run ends after the stop, finds no room. The report comes after the
// stop message; the status is the stop's, 0, and the console's last CR LF is not
// written because the end of the run stops at the failure.
TEST(FullDisk, ScratchFileAtTheEndOfTheRun) {
  for (const Program& p : programs()) {
    SCOPED_TRACE(p.control);
    TempDir dir;
    const fs::path run = dir.path() / "m";
    Tmpfs disk(run, 64 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << disk.why();
    {
      std::ofstream(run / p.control, std::ios::binary) << lines({"R"}) + p.parameters + lines({"A"});
      std::ofstream(run / "A.GST", std::ios::binary) << kNineLines;
      // Fill the disk, then give one page back.
      std::ofstream filler(run / "filler", std::ios::binary);
      const std::string page(4096, 'x');
      while (disk.free_bytes() > 0 && filler) filler << page << std::flush;
    }
    fs::resize_file(run / "filler", fs::file_size(run / "filler") - 4096);
    ASSERT_EQ(disk.free_bytes(), 4096u);

    testing_support::RunResult r = testing_support::run_program(p.exe, run);
    EXPECT_EQ(r.err, report(6422, "CLOSE", "TMP"));
    EXPECT_EQ(r.out, kEcho + "\r\nStop - Program terminated.\r\n");
    EXPECT_EQ(r.status, 0);
    std::ifstream result(run / ("R" + p.extension), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(result), {}), p.nine_lines);
    EXPECT_EQ(fs::file_size(run / "TMP"), 0u);
  }
}

}  // namespace
