// Large and long inputs, generated here: a table file of 1 GB, a block of 10 million
// rows, lines of 1 MB, a control file naming 100 000 table files. Each run's results
// are checked whole; its time and peak memory are printed (and recorded as test
// properties). Memory must not grow with the size of the file or the number of files:
// each run is compared with a small run of the same kind, allowing only a margin, and
// the long block with what its rows need.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <fstream>
#include <string>
#include <vector>

#include "support/both_programs.h"
#include "support/expected_reports.h"
#include "support/program_run.h"
#include "support/table_text.h"

namespace {

using testing_support::kNineLines;
using testing_support::lines;
using testing_support::normal_end;
using testing_support::RunResult;
using testing_support::TempDir;

struct Measured {
  RunResult run;
  long peak_kib = 0;  // maximum resident set size of the program
  double seconds = 0;
};

void put_all(int fd, const std::string& s) {
  for (std::size_t at = 0; at < s.size();) {
    ssize_t k = ::write(fd, s.data() + at, s.size() - at);
    if (k <= 0) _exit(3);
    at += static_cast<std::size_t>(k);
  }
}

std::string take(const std::string& bytes, std::size_t& at, std::size_t n) {
  std::string s = bytes.substr(at, n);
  at += n;
  return s;
}

// A measured run happens in a fresh copy of this test program, started with
// GST_MEASURE set ("exe\ndir\nhandle limit\nreport fd"): it runs the program before
// the tests would start, sends what it saw to the report handle and exits. Being
// fresh, it is small, and the forked child that starts the program (whose peak also
// counts what it held before the program replaced it) is small too. Its
// RUSAGE_CHILDREN then holds that one run alone.
const bool kMeasuringHelper = [] {
  const char* request = std::getenv("GST_MEASURE");
  if (request == nullptr) return false;
  char exe[4096], dir[4096];
  unsigned long handles = 0;
  int fd = -1;
  if (std::sscanf(request, "%4095[^\n]\n%4095[^\n]\n%lu\n%d", exe, dir, &handles, &fd) != 4) _exit(2);
  ::unsetenv("GST_MEASURE");
  RunResult r = testing_support::run_program(exe, dir, [handles] {
    if (handles == 0) return;
    struct rlimit rl{handles, handles};
    ::setrlimit(RLIMIT_NOFILE, &rl);
  });
  struct rusage ru{};
  ::getrusage(RUSAGE_CHILDREN, &ru);
  char head[64];
  std::snprintf(head, sizeof head, "%d %ld %zu %zu\n", r.status, ru.ru_maxrss, r.out.size(), r.err.size());
  put_all(fd, head);
  put_all(fd, r.out);
  put_all(fd, r.err);
  _exit(0);
}();

// Runs the program through a measuring helper (above); `handles` > 0 limits the
// program's file handles.
Measured measured_run(const std::string& exe, const std::filesystem::path& dir, unsigned long handles = 0) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
  const std::string request =
      exe + "\n" + dir.string() + "\n" + std::to_string(handles) + "\n" + std::to_string(pipe_fds[1]);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe_fds[0]);
    ::setenv("GST_MEASURE", request.c_str(), 1);
    ::execl("/proc/self/exe", "measuring-helper", static_cast<char*>(nullptr));
    _exit(127);
  }
  ::close(pipe_fds[1]);
  std::string bytes;
  char buf[65536];
  for (ssize_t k; (k = ::read(pipe_fds[0], buf, sizeof buf)) > 0;) bytes.append(buf, static_cast<std::size_t>(k));
  ::close(pipe_fds[0]);
  ::waitpid(pid, nullptr, 0);
  Measured m;
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::size_t out_size = 0, err_size = 0;
  int consumed = 0;
  if (std::sscanf(bytes.c_str(), "%d %ld %zu %zu\n%n", &m.run.status, &m.peak_kib, &out_size, &err_size, &consumed) != 4)
    throw std::runtime_error("measured run: no report from the helper");
  std::size_t at = static_cast<std::size_t>(consumed);
  m.run.out = take(bytes, at, out_size);
  m.run.err = take(bytes, at, err_size);
  return m;
}

void report_figures(const std::string& what, const Measured& m) {
  std::printf("[ FIGURES  ] %s: %.1f s, peak memory %.1f MiB\n", what.c_str(), m.seconds,
              static_cast<double>(m.peak_kib) / 1024.0);
  testing::Test::RecordProperty(what + "_seconds", std::to_string(m.seconds));
  testing::Test::RecordProperty(what + "_peak_kib", std::to_string(m.peak_kib));
}

// The floor of every figure: the measuring helper's child before it starts the
// program, shown by a program that does nothing.
TEST(LargeInputs, PeakOfARunThatDoesNothing) {
  TempDir dir;
  const Measured m = measured_run("/bin/true", dir.path());
  report_figures("fork_baseline_bin_true", m);
  EXPECT_EQ(m.run.status, 0);
}

// Extra memory allowed over the small run of the same kind.
constexpr long kMarginKib = 8 * 1024;

// The result file checked line by line without holding it whole: `count` lines, the
// k-th equal to lines[k % lines.size()].
void expect_result_lines(const std::filesystem::path& file, const std::vector<std::string>& expected,
                         std::size_t count) {
  const std::size_t width = expected.front().size();
  ASSERT_EQ(std::filesystem::file_size(file), count * width);
  std::ifstream f(file, std::ios::binary);
  std::vector<char> chunk(width * 8192);
  std::size_t k = 0;
  while (k < count) {
    const std::size_t n = std::min<std::size_t>(8192, count - k);
    f.read(chunk.data(), static_cast<std::streamsize>(n * width));
    ASSERT_TRUE(f) << "short read at line " << k;
    for (std::size_t i = 0; i < n; ++i, ++k)
      ASSERT_EQ(std::memcmp(chunk.data() + i * width, expected[k % expected.size()].data(), width), 0)
          << "line " << k + 1;
  }
}

// --- 1 GB ------------------------------------------------------------------------

// A DREVOK block of 40 rows: counts 40 down to 1, each row 1 apart.
std::string forty_row_block() {
  std::string s = lines({"··52.5··13.25"});
  for (int j = 1; j <= 40; ++j) {
    char row[80];
    std::snprintf(row, sizeof row, "  %d.5   1.0   %d.0   0.0   0.0   0.0\r\n", j % 10, 41 - j);
    s += row;
  }
  return s;
}

TEST(LargeInputs, OneGigabyteTableFile) {
  const std::string preamble = lines({"TITLE", "·10.0··2.5", "HEAD"});
  const std::string block = forty_row_block();
  const std::string control = lines({"R", "30.0 3.0", "A"});

  // The result line of one such block, from a run on a file holding just that block.
  TempDir small;
  small.write("DREVOK.DAT", control);
  small.write("A.GST", preamble + block);
  const Measured ref = measured_run(testing_support::drevok_exe(), small.path());
  ASSERT_EQ(ref.run.status, 0) << ref.run.err;
  const std::string line = small.read("R.RES");
  ASSERT_EQ(line.size(), 53u);

  // About 1 MiB of whole blocks, written 1000 times over.
  TempDir dir;
  dir.write("DREVOK.DAT", control);
  std::string chunk;
  std::size_t per_chunk = 0;
  while (chunk.size() + block.size() <= (1u << 20)) chunk += block, ++per_chunk;
  {
    std::ofstream f(dir.path() / "A.GST", std::ios::binary);
    f << preamble;
    for (int i = 0; i < 1000; ++i) f.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    ASSERT_TRUE(f);
  }
  const std::size_t blocks = per_chunk * 1000;
  std::printf("[ FIGURES  ] table file: %.2f GB, %zu blocks of 40 rows\n",
              static_cast<double>(std::filesystem::file_size(dir.path() / "A.GST")) / 1e9, blocks);

  const Measured m = measured_run(testing_support::drevok_exe(), dir.path());
  report_figures("drevok_1GB_table", m);
  report_figures("drevok_one_block_table", ref);
  EXPECT_EQ(m.run.status, 0);
  EXPECT_EQ(m.run.err, "");
  EXPECT_EQ(m.run.out, normal_end({"A"}));
  expect_result_lines(dir.path() / "R.RES", {line}, blocks);
  EXPECT_LE(m.peak_kib, ref.peak_kib + kMarginKib);
}

// --- 10 million rows -----------------------------------------------------------------

// A table file with one block of `rows` rows: counts rows down to 1, NONC 1, so the
// last row ends it. GMIN puts row rows-4 (count 5, the threshold) at class value 1, so
// every block of this shape has the same results, however long. Written in pieces, so
// that this process stays small.
void write_long_block_table(const std::filesystem::path& file, long rows) {
  std::ofstream f(file, std::ios::binary);
  f << "TITLE\r\n  " << -(rows - 5) << "  1.0\r\nHEAD\r\n  52.5  13.25\r\n";
  std::string piece;
  char row[64];
  for (long c = rows; c >= 1; --c) {
    const int n = std::snprintf(row, sizeof row, "  0. 1 %ld 0 0 0\r\n", c);
    piece.append(row, static_cast<std::size_t>(n));
    if (piece.size() > (1u << 20) || c == 1) {
      f << piece;
      piece.clear();
    }
  }
  if (!f) throw std::runtime_error("cannot write " + file.string());
}

TEST(LargeInputs, TenMillionRowBlock) {
  const long kRows = 10'000'000;
  const std::string control = lines({"R", "5.0 1.0", "A"});

  TempDir small;
  small.write("DREVOK.DAT", control);
  write_long_block_table(small.path() / "A.GST", 20);
  const Measured ref = measured_run(testing_support::drevok_exe(), small.path());
  ASSERT_EQ(ref.run.status, 0) << ref.run.err;
  const std::string line = small.read("R.RES");
  ASSERT_EQ(line.size(), 53u);
  ASSERT_EQ(line.substr(21, 10), "     .5000") << "the crossing at class value 0.5";

  TempDir dir;
  dir.write("DREVOK.DAT", control);
  write_long_block_table(dir.path() / "A.GST", kRows);
  const Measured m = measured_run(testing_support::drevok_exe(), dir.path());
  report_figures("drevok_10M_row_block", m);
  report_figures("drevok_20_row_block", ref);
  EXPECT_EQ(m.run.status, 0);
  EXPECT_EQ(m.run.err, "");
  EXPECT_EQ(dir.read("R.RES"), line);
  // The block's counts and class values, 8 bytes a row, in tables that double as they
  // grow (so up to twice that, three times while one is copied): at most 24 bytes a row.
  const double per_row = static_cast<double>(m.peak_kib - ref.peak_kib) * 1024.0 / static_cast<double>(kRows);
  std::printf("[ FIGURES  ] %.1f bytes a row over the 20-row run\n", per_row);
  EXPECT_LE(per_row, 24.0);
}

// --- 1 MB lines ----------------------------------------------------------------------

// Lines of a megabyte wherever they may stand: in the control file (a name line and
// between the parameters) and in the table file (the title, a header whose values
// come at its end, a data row with its tail beyond column 80, a last line of blanks
// without a line end). The results are those of the nine-line table file.
TEST(LargeInputs, MegabyteLines) {
  const std::string mb(1 << 20, ' ');
  const std::string junk(1 << 20, 'x');
  const std::string name_line = "A·······" + junk;  // the name field, then junk beyond column 8
  struct Case {
    testing_support::Program program;
    std::string long_parameters;  // its parameters with a megabyte of blanks between them
  };
  const Case cases[] = {
      {testing_support::drevok_program(), "30.0" + mb + "3.0"},
      {testing_support::fanlir_program(), "1000.0" + mb + "99\r\n17.0"},
  };
  const std::string table_pieces[] = {"TITLE", junk, "\r\n 10.0  2.5\r\nHEAD\r\n", mb, "52.5  13.25\r\n",
                                      " 11.25   50.0  100.0   0.0   0.0   0.0", mb, junk, "\r\n",
                                      kNineLines.substr(kNineLines.find(" 13.75")), mb};
  for (const Case& c : cases) {
    const testing_support::Program& p = c.program;
    SCOPED_TRACE(p.control);
    TempDir small;
    small.write(p.control, testing_support::control(p, {"A"}));
    small.write("A.GST", kNineLines);
    const Measured ref = measured_run(p.exe, small.path());
    ASSERT_EQ(small.read(p.result), p.nine_lines);

    TempDir dir;
    dir.write(p.control, lines({"R", c.long_parameters, name_line}));
    {
      std::ofstream f(dir.path() / "A.GST", std::ios::binary);
      for (const std::string& piece : table_pieces) f << piece;
    }
    const Measured m = measured_run(p.exe, dir.path());
    report_figures(p.control + "_1MB_lines", m);
    report_figures(p.control + "_nine_lines", ref);
    EXPECT_EQ(m.run.status, 0);
    EXPECT_EQ(m.run.err, "");
    EXPECT_EQ(m.run.out, normal_end({"A"}));
    EXPECT_EQ(dir.read(p.result), p.nine_lines);
    EXPECT_LE(m.peak_kib, ref.peak_kib + kMarginKib);
  }
}

// --- 100 000 table files ----------------------------------------------------------------

// The control file names A and B alternately, 100 000 names: each is closed when the
// other is opened and read again from its start. At most 16 handles, so one left open
// per table file would end the run.
TEST(LargeInputs, HundredThousandTableFiles) {
  const int kNames = 100'000;
  const std::string b = kNineLines.substr(0, kNineLines.find("  52.5")) + "  7.25  -1.5\r\n" +
                        kNineLines.substr(kNineLines.find(" 11.25"));
  const std::string line_a = lines({"····52.5000···13.2500·········65."});
  const std::string line_b = lines({"·····7.2500···-1.5000·········65."});
  auto make = [&](const TempDir& d, int names) {
    std::string control = lines({"R", "1000.0", "17.0"});
    for (int i = 0; i < names; ++i) control += i % 2 ? "B\r\n" : "A\r\n";
    d.write("FANLIR.DAT", control);
    d.write("A.GST", kNineLines);
    d.write("B.GST", b);
  };
  const unsigned long handles = 16;

  TempDir small;
  make(small, 2);
  const Measured ref = measured_run(testing_support::fanlir_exe(), small.path(), handles);
  ASSERT_EQ(ref.run.status, 0) << ref.run.err;
  ASSERT_EQ(small.read("R.PER"), line_a + line_b);

  TempDir dir;
  make(dir, kNames);
  const Measured m = measured_run(testing_support::fanlir_exe(), dir.path(), handles);
  report_figures("fanlir_100000_table_files", m);
  report_figures("fanlir_2_table_files", ref);
  EXPECT_EQ(m.run.status, 0);
  EXPECT_EQ(m.run.err, "");
  std::vector<std::string> names;
  for (int i = 0; i < kNames; ++i) names.push_back(i % 2 ? "B" : "A");
  EXPECT_TRUE(m.run.out == normal_end(names)) << "standard output differs; size " << m.run.out.size();
  expect_result_lines(dir.path() / "R.PER", {line_a, line_b}, kNames);
  EXPECT_LE(m.peak_kib, ref.peak_kib + kMarginKib);
}

}  // namespace
