// Every failure either program can meet, end to end: one row per failure, with the
// files the run finds, the real fault (or, where none can be had, a fault injected
// through the platform seam), and everything the run must leave: standard error byte
// for byte, standard output, exit status and every regular file in the directory.
//
// Not in the table, because neither program can meet them:
//   6413 (file connected to another unit): the four names end in ".DAT", "TMP",
//        ".RES"/".PER" and ".GST", and names are compared as paths, so no two units
//        ever name the same file, whatever the control file says.
//   6418 (unit table full) and 6403 (rewind of the console): the programs use four
//        units and never rewind the console.
//   M6201 in FANLIR: it takes no square root.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "drevok/description.h"
#include "fanlir/description.h"
#include "support/both_programs.h"
#include "support/expected_reports.h"
#include "support/fault_platform.h"
#include "support/program_run.h"
#include "support/table_text.h"
#include "tables/frame.h"

namespace {

namespace fs = std::filesystem;
using testing_support::echoes;
using testing_support::failed_end;
using testing_support::FaultPlatform;
using testing_support::fault_report;
using testing_support::kNineLines;
using testing_support::lines;
using testing_support::many_blocks;
using testing_support::repeated;
using testing_support::report;
using testing_support::scratch_records;
using testing_support::table_file;
using testing_support::TempDir;
using Files = std::map<std::string, std::string>;

enum class Prog { drevok, fanlir };

// ---------------------------------------------------------------------------------
// What the runs read and write.

const std::string kStop = testing_support::kStopMessage;
const std::string kLastRow = "·21.25····1.0····1.0···0.0···0.0···0.0";  // of kNineLines
const std::string kLastRowTmp = scratch_records(kLastRow);
const std::string kResLine = testing_support::drevok_program().nine_lines;
const std::string kPerLine = testing_support::fanlir_program().nine_lines;

// The control file naming result file R, with the parameters (the program's own unless
// given) and the table names.
std::string control(Prog p, std::initializer_list<std::string_view> names,
                    std::optional<std::string> parameters = std::nullopt) {
  const testing_support::Program program =
      p == Prog::drevok ? testing_support::drevok_program() : testing_support::fanlir_program();
  return lines({"R"}) + parameters.value_or(program.parameters) + lines(names);
}

// ---------------------------------------------------------------------------------
// Real faults: prepared in the directory before the run, or set up in the child
// between fork and exec.

using Prepare = std::function<void(const fs::path&)>;
using InChild = std::function<void()>;

// A fault injected through the platform seam; the run then happens in this process.
struct Injection {
  FaultPlatform::Op op;
  int k;      // the k-th call of op fails
  int error;  // with this errno
  int times = 1;
};

struct Row {
  std::string name;
  Prog prog;
  Files inputs;  // regular files written before the run
  Prepare prepare = {};
  InChild in_child = {};
  bool unprivileged = false;  // the run must not bypass permission bits
  std::optional<Injection> inject = std::nullopt;
  std::string out;
  std::string err;
  int status = 1;
  Files made;  // files the run creates or changes, with their bytes
  std::string skip = "";  // why the row cannot run in this build, if it cannot
  std::string unchecked = "";  // a large input written by `prepare`, left out of the comparison
};

Prepare directory(const std::string& name) {
  return [name](const fs::path& d) { fs::create_directory(d / name); };
}
Prepare symlink(const std::string& name, const std::string& target) {
  return [=](const fs::path& d) { fs::create_symlink(target, d / name); };
}
Prepare fifo(const std::string& name) {
  return [name](const fs::path& d) { ASSERT_EQ(::mkfifo((d / name).c_str(), 0666), 0); };
}
Prepare mode(const std::string& name, fs::perms p) {
  return [=](const fs::path& d) { fs::permissions(d / name, p); };
}

void limit(int resource, rlim_t value) {
  struct rlimit rl{value, value};
  if (::setrlimit(resource, &rl) != 0) _exit(125);
}

// The sanitizers reserve more address space than any useful limit allows.
#if defined(__SANITIZE_ADDRESS__)
const std::string kNoAddressSpaceLimit = "an address space limit and AddressSanitizer do not mix";
#else
const std::string kNoAddressSpaceLimit = "";
#endif

// Only the three standard streams stay open, so the handle count is known.
InChild file_handles(rlim_t n) {
  return [n] {
    ::close_range(3, ~0U, 0);
    limit(RLIMIT_NOFILE, n);
  };
}
// Files may not grow beyond n bytes; a write past it fails with EFBIG.
InChild file_size(rlim_t n) {
  return [n] {
    ::signal(SIGXFSZ, SIG_IGN);
    limit(RLIMIT_FSIZE, n);
  };
}
InChild stdout_closed() {
  return [] { ::close(1); };
}
InChild stdout_broken_pipe() {
  return [] {
    int p[2];
    if (::pipe(p) != 0) _exit(125);
    ::close(p[0]);
    ::dup2(p[1], 1);
    ::close(p[1]);
  };
}
InChild stdout_full() {
  return [] {
    int fd = ::open("/dev/full", O_WRONLY);
    if (fd < 0) _exit(125);
    ::dup2(fd, 1);
    ::close(fd);
  };
}

const uid_t kNobody = 65534;

// Gives up root so that permission bits apply; as another user they apply already.
void drop_privileges() {
  if (::geteuid() != 0) return;
  if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) _exit(125);
}

// Why a run as the unprivileged user cannot happen here, or "" when it can.
std::string unprivileged_unavailable(const std::string& exe) {
  if (::geteuid() != 0) return "";
  pid_t pid = ::fork();
  if (pid == 0) {
    drop_privileges();
    _exit(::access(exe.c_str(), X_OK) == 0 && ::access(fs::temp_directory_path().c_str(), X_OK) == 0 ? 0 : 1);
  }
  int ws = 0;
  ::waitpid(pid, &ws, 0);
  if (WIFEXITED(ws) && WEXITSTATUS(ws) == 0) return "";
  return "user " + std::to_string(kNobody) + " cannot reach " + exe + " or the temporary directory";
}

// The program for a run as the unprivileged user: the built one when that user can
// reach it, else a copy in `spare` (a build tree in root's home is closed to others).
std::string reachable_program(const std::string& exe, std::optional<TempDir>& spare) {
  if (unprivileged_unavailable(exe).empty()) return exe;
  const auto open_to_all = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec;
  spare.emplace();
  fs::permissions(spare->path(), open_to_all);
  const fs::path copy = spare->path() / fs::path(exe).filename();
  fs::copy_file(exe, copy);
  fs::permissions(copy, open_to_all);
  return copy.string();
}

// ---------------------------------------------------------------------------------
// The table.

std::vector<Row> rows() {
  using Op = FaultPlatform::Op;
  const Prog D = Prog::drevok, F = Prog::fanlir;
  const std::string good = kNineLines;
  const std::string zero_counts = table_file({"··60.0··1.0", "·16.25···-1.0····0.0···0.0···0.0···0.0",
                                         "·18.75····0.0····0.0···0.0···0.0···0.0"});
  const std::string zero_counts_tmp = scratch_records("·18.75····0.0····0.0···0.0···0.0···0.0");
  std::vector<Row> r;

  // --- open ---
  r.push_back({.name = "F6416_control_file_missing", .prog = D, .inputs = {},
               .out = "", .err = report(6416, "OPEN", "DREVOK.DAT"), .made = {}});
  r.push_back({.name = "F6416_table_file_missing", .prog = F,
               .inputs = {{"FANLIR.DAT", control(F, {"A", "B"})}, {"A.GST", good}},
               .out = failed_end({"A", "B"}), .err = report(6416, "OPEN", "B.GST"),
               .made = {{"R.PER", kPerLine}, {"TMP", kLastRowTmp}}});
  r.push_back({.name = "F6415_result_file_exists", .prog = D,
               .inputs = {{"DREVOK.DAT", control(D, {"A"})}, {"A.GST", good}, {"R.RES", "old\r\n"}},
               .out = "", .err = report(6415, "OPEN", "R.RES"), .made = {{"TMP", ""}}});
  r.push_back({.name = "F6414_directory_named_like_the_table_file", .prog = F,
               .inputs = {{"FANLIR.DAT", control(F, {"A", "B"})}, {"A.GST", good}},
               .prepare = directory("B.GST"),
               .out = failed_end({"A", "B"}), .err = report(6414, "OPEN", "B.GST"),
               .made = {{"R.PER", kPerLine}, {"TMP", kLastRowTmp}}});
  r.push_back({.name = "F6414_table_file_not_readable", .prog = D,
               .inputs = {{"DREVOK.DAT", control(D, {"A", "B"})}, {"A.GST", good}, {"B.GST", good}},
               .prepare = mode("B.GST", fs::perms::none), .unprivileged = true,
               .out = failed_end({"A", "B"}), .err = report(6414, "OPEN", "B.GST"),
               .made = {{"R.RES", kResLine}, {"TMP", kLastRowTmp}}});
  r.push_back({.name = "F6414_read_only_directory_for_the_result_file", .prog = F,
               .inputs = {{"FANLIR.DAT", control(F, {"A"})}, {"A.GST", good}, {"TMP", ""}},
               .prepare = [](const fs::path& d) {
                 fs::permissions(d / "TMP", fs::perms::all);
                 fs::permissions(d, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
               },
               .unprivileged = true, .out = "", .err = report(6414, "OPEN", "R.PER"), .made = {}});
  r.push_back({.name = "F6412_symbolic_link_loop", .prog = D,
               .inputs = {{"DREVOK.DAT", control(D, {"A", "B"})}, {"A.GST", good}},
               .prepare = symlink("B.GST", "B.GST"),
               .out = failed_end({"A", "B"}), .err = report(6412, "OPEN", "B.GST"),
               .made = {{"R.RES", kResLine}, {"TMP", kLastRowTmp}}});
  // Standard streams 0-2, control file 3, TMP 4, result file 5: no handle for A.GST.
  r.push_back({.name = "F6417_no_file_handle_left", .prog = F,
               .inputs = {{"FANLIR.DAT", control(F, {"A"})}, {"A.GST", good}},
               .in_child = file_handles(6),
               .out = failed_end({"A"}), .err = report(6417, "OPEN", "A.GST"),
               .made = {{"R.PER", ""}, {"TMP", ""}}});
  // The fourth open is the table file's; all three access modes fail.
  r.push_back({.name = "F6700_no_memory_for_a_unit", .prog = D,
               .inputs = {{"DREVOK.DAT", control(D, {"A"})}, {"A.GST", good}},
               .inject = Injection{Op::open, 4, ENOMEM, 3},
               .out = failed_end({"A"}), .err = report(6700, "OPEN", "A.GST"),
               .made = {{"R.RES", ""}, {"TMP", ""}}});

  // A 40 MB line where 64 MiB of address space is all there is.
  r.push_back({.name = "F6700_line_longer_than_memory_allows", .prog = D,
               .inputs = {{"DREVOK.DAT", control(D, {"A", "B"})}, {"A.GST", good}},
               .prepare = [](const fs::path& d) {
                 std::ofstream(d / "B.GST", std::ios::binary) << "TITLE" + std::string(40'000'000, ' ') + "\r\n";
               },
               .in_child = [] { limit(RLIMIT_AS, 64u << 20); },
               .out = failed_end({"A", "B"}), .err = report(6700, "READ", "B.GST"),
               .made = {{"R.RES", kResLine}, {"TMP", kLastRowTmp}}, .skip = kNoAddressSpaceLimit,
               .unchecked = "B.GST"});

  // --- read ---
  // Reading /proc/self/mem at offset 0 fails with EIO.
  r.push_back({.name = "F6500_read_error", .prog = D,
               .inputs = {{"DREVOK.DAT", control(D, {"A", "B"})}, {"A.GST", good}},
               .prepare = symlink("B.GST", "/proc/self/mem"),
               .out = failed_end({"A", "B"}), .err = report(6500, "READ", "B.GST"),
               .made = {{"R.RES", kResLine}, {"TMP", kLastRowTmp}}});
  // A pipe with no writer must not block the run.
  r.push_back({.name = "F6500_named_pipe_as_table_file", .prog = F,
               .inputs = {{"FANLIR.DAT", control(F, {"A", "B"})}, {"A.GST", good}},
               .prepare = fifo("B.GST"),
               .out = failed_end({"A", "B"}), .err = report(6500, "READ", "B.GST"),
               .made = {{"R.PER", kPerLine}, {"TMP", kLastRowTmp}}});
  r.push_back({.name = "F6501_empty_control_file", .prog = F, .inputs = {{"FANLIR.DAT", ""}},
               .out = "", .err = report(6501, "READ", "FANLIR.DAT"), .made = {{"TMP", ""}}});
  r.push_back({.name = "F6501_data_row_with_three_values", .prog = D,
               .inputs = {{"DREVOK.DAT", control(D, {"A", "B"})}, {"A.GST", good},
                          {"B.GST", table_file({"··52.5··13.25", "·11.25···50.0··100.0"})}},
               .out = failed_end({"A", "B"}), .err = report(6501, "READ", "TMP"),
               .made = {{"R.RES", kResLine}, {"TMP", scratch_records("·11.25···50.0··100.0")}}});
  r.push_back({.name = "F6405_same_table_file_twice_in_a_row", .prog = F,
               .inputs = {{"FANLIR.DAT", control(F, {"A", "A"})}, {"A.GST", good}},
               .out = failed_end({"A", "A"}), .err = report(6405, "READ", "A.GST"),
               .made = {{"R.PER", kPerLine}, {"TMP", kLastRowTmp}}});
  r.push_back({.name = "F6103_not_a_number_in_a_data_row", .prog = D,
               .inputs = {{"DREVOK.DAT", control(D, {"A", "B"})}, {"A.GST", good},
                          {"B.GST", table_file({"··52.5··13.25", "·11.25···50.0··1.5x···0.0···0.0···0.0"})}},
               .out = failed_end({"A", "B"}), .err = report(6103, "READ", "TMP"),
               .made = {{"R.RES", kResLine}, {"TMP", scratch_records("·11.25···50.0··1.5x···0.0···0.0···0.0")}}});
  r.push_back({.name = "F6102_beyond_double_precision_in_a_header", .prog = F,
               .inputs = {{"FANLIR.DAT", control(F, {"A", "B"})}, {"A.GST", good},
                          {"B.GST", table_file({"··1E400··13.25"})}},
               .out = failed_end({"A", "B"}), .err = report(6102, "READ", "B.GST"),
               .made = {{"R.PER", kPerLine}, {"TMP", kLastRowTmp}}});
  r.push_back({.name = "F6104_beyond_single_precision_in_line_2", .prog = D,
               .inputs = {{"DREVOK.DAT", control(D, {"A", "B"})}, {"A.GST", good},
                          {"B.GST", table_file({}, "·1E39··2.5")}},
               .out = failed_end({"A", "B"}), .err = report(6104, "READ", "B.GST"),
               .made = {{"R.RES", kResLine}, {"TMP", kLastRowTmp}}});
  r.push_back({.name = "F6504_parenthesis_in_a_parameter", .prog = F,
               .inputs = {{"FANLIR.DAT", control(F, {"A"}, lines({"1000.0", "(17.0"}))}, {"A.GST", good}},
               .out = "", .err = report(6504, "READ", "FANLIR.DAT"), .made = {{"R.PER", ""}, {"TMP", ""}}});
  r.push_back({.name = "F6502_zero_repeat_count_in_a_data_row", .prog = F,
               .inputs = {{"FANLIR.DAT", control(F, {"A", "B"})}, {"A.GST", good},
                          {"B.GST", table_file({"··52.5··13.25", "·11.25···0*5··100.0···0.0···0.0···0.0"})}},
               .out = failed_end({"A", "B"}), .err = report(6502, "READ", "TMP"),
               .made = {{"R.PER", kPerLine}, {"TMP", scratch_records("·11.25···0*5··100.0···0.0···0.0···0.0")}}});
  r.push_back({.name = "F6503_second_repeat_count_in_a_parameter", .prog = D,
               .inputs = {{"DREVOK.DAT", control(D, {"A"}, lines({"2*3*4"}))}, {"A.GST", good}},
               .out = "", .err = report(6503, "READ", "DREVOK.DAT"), .made = {{"R.RES", ""}, {"TMP", ""}}});
  r.push_back({.name = "F6101_repeat_count_not_an_integer_in_a_header", .prog = D,
               .inputs = {{"DREVOK.DAT", control(D, {"A", "B"})}, {"A.GST", good},
                          {"B.GST", table_file({"··1.5*2··13.25"})}},
               .out = failed_end({"A", "B"}), .err = report(6101, "READ", "B.GST"),
               .made = {{"R.RES", kResLine}, {"TMP", kLastRowTmp}}});
  r.push_back({.name = "F6100_repeat_count_too_large_in_a_data_row", .prog = F,
               .inputs = {{"FANLIR.DAT", control(F, {"A", "B"})}, {"A.GST", good},
                          {"B.GST", table_file({"··52.5··13.25", "·11.25··99999999999*1···0.0···0.0"})}},
               .out = failed_end({"A", "B"}), .err = report(6100, "READ", "TMP"),
               .made = {{"R.PER", kPerLine}, {"TMP", scratch_records("·11.25··99999999999*1···0.0···0.0")}}});

  // --- write ---
  // 100 lines of 53 bytes; the fourth block meets the 4000-byte limit part-way, the
  // file is cut back to the 57 whole lines of the first three blocks.
  r.push_back({.name = "F6422_file_size_limit_during_the_run", .prog = D,
               .inputs = {{"DREVOK.DAT", control(D, {"A"})}, {"A.GST", many_blocks(100)}},
               .in_child = file_size(4000),
               .out = failed_end({"A"}), .err = report(6422, "WRITE", "R.RES"),
               .made = {{"R.RES", repeated(kResLine, 57)}, {"TMP", kLastRowTmp}}});
  // The same limit where the run was started with the signal at its default, which
  // would end the process without a report.
  r.push_back({.name = "F6422_file_size_limit_signal_not_ignored", .prog = F,
               .inputs = {{"FANLIR.DAT", control(F, {"A"})}, {"A.GST", many_blocks(150)}},
               .in_child = [] {
                 ::signal(SIGXFSZ, SIG_DFL);
                 limit(RLIMIT_FSIZE, 4000);
               },
               .out = failed_end({"A"}), .err = report(6422, "WRITE", "R.PER"),
               .made = {{"R.PER", repeated(kPerLine, 87)}, {"TMP", kLastRowTmp}}});
  // 120 lines of 35 bytes: four whole blocks fill the 4096 bytes, the rest fails when
  // the frame closes the result file; 117 whole lines stay.
  r.push_back({.name = "F6422_file_size_limit_at_the_close", .prog = F,
               .inputs = {{"FANLIR.DAT", control(F, {"A"})}, {"A.GST", many_blocks(120)}},
               .in_child = file_size(4096),
               .out = failed_end({"A"}), .err = report(6422, "CLOSE", "R.PER"),
               .made = {{"R.PER", repeated(kPerLine, 117)}, {"TMP", kLastRowTmp}}});
  // A run that failed (at B) and then finds the disk full when its end closes the
  // result file: both are reported, the whole lines stay, "TMP" is still written, and
  // the end of the run stops there (no CR LF for the console).
  r.push_back({.name = "F6422_file_size_limit_when_closing_after_a_failure", .prog = D,
               .inputs = {{"DREVOK.DAT", control(D, {"A", "B"})}, {"A.GST", many_blocks(90)},
                          {"B.GST", table_file({"··52.5··13.25", "·11.25···50.0··1.5x···0.0···0.0···0.0"})}},
               .in_child = file_size(4096),  // 90 lines: four whole blocks fit, 674 bytes do not
               .out = echoes({"A", "B"}),
               .err = report(6103, "READ", "TMP") + report(6422, "CLOSE", "R.RES"),
               .made = {{"R.RES", repeated(kResLine, 77)},
                        {"TMP", scratch_records("·11.25···50.0··1.5x···0.0···0.0···0.0")}}});
  // No real way to have a write refused on a file the run created itself: injected.
  r.push_back({.name = "F6421_write_refused_during_the_run", .prog = D,
               .inputs = {{"DREVOK.DAT", control(D, {"A"})}, {"A.GST", many_blocks(100)}},
               .inject = Injection{Op::write, 2, EACCES},
               .out = failed_end({"A"}), .err = report(6421, "WRITE", "R.RES"),
               .made = {{"R.RES", repeated(kResLine, 19)}, {"TMP", kLastRowTmp}}});
  // A read-only "TMP" is opened read-only; the first line re-read through it is refused
  // and the file is left as it was.
  r.push_back({.name = "F6421_scratch_file_read_only", .prog = F,
               .inputs = {{"FANLIR.DAT", control(F, {"A"})}, {"A.GST", good}, {"TMP", "old\r\n"}},
               .prepare = [](const fs::path& d) {
                 fs::permissions(d, fs::perms::all);
                 fs::permissions(d / "TMP", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
               },
               .unprivileged = true,
               .out = failed_end({"A"}), .err = report(6421, "WRITE", "TMP"), .made = {{"R.PER", ""}}});
  // DREVOK closes the control, result and table files before the stop, in that order:
  // the third close is the table file's, and its failure ends the run before the stop.
  r.push_back({.name = "F6423_table_file_close_before_the_stop", .prog = D,
               .inputs = {{"DREVOK.DAT", control(D, {"A"})}, {"A.GST", good}},
               .inject = Injection{Op::close, 3, EIO},
               .out = failed_end({"A"}), .err = report(6423, "CLOSE", "A.GST"),
               .made = {{"R.RES", kResLine}, {"TMP", kLastRowTmp}}});
  // A table file's close fails in every place either program closes one. Opening the
  // next table file closes the one before (the first close of a run), at the place of
  // the open: the run ends before that file is read.
  for (const Prog p : {D, F}) {
    const std::string made_by = p == D ? "R.RES" : "R.PER";
    const std::string line = p == D ? kResLine : kPerLine;
    r.push_back({.name = "F6423_close_of_a_table_file_when_the_next_opens",
                 .prog = p, .inputs = {{p == D ? "DREVOK.DAT" : "FANLIR.DAT", control(p, {"A", "B"})},
                                       {"A.GST", good}, {"B.GST", good}},
                 .inject = Injection{Op::close, 1, EIO},
                 .out = failed_end({"A", "B"}), .err = report(6423, "CLOSE", "A.GST"),
                 .made = {{made_by, line}, {"TMP", kLastRowTmp}}});
    // A run that failed in its last table file closes it at the end of the run (the
    // fourth close, after A's, the control file's and the result file's): both reports,
    // and the end of the run stops there (no CR LF for the console).
    r.push_back({.name = "F6423_close_of_the_table_file_after_a_failure",
                 .prog = p, .inputs = {{p == D ? "DREVOK.DAT" : "FANLIR.DAT", control(p, {"A", "B"})},
                                       {"A.GST", good},
                                       {"B.GST", table_file({"··52.5··13.25", "·11.25···50.0··1.5x···0.0···0.0···0.0"})}},
                 .inject = Injection{Op::close, 4, EIO},
                 .out = echoes({"A", "B"}),
                 .err = report(6103, "READ", "TMP") + report(6423, "CLOSE", "B.GST"),
                 .made = {{made_by, line}, {"TMP", scratch_records("·11.25···50.0··1.5x···0.0···0.0···0.0")}}});
  }
  // DREVOK closes the last table file of two before the stop (after A's, the control
  // file's and the result file's close): the run ends there.
  r.push_back({.name = "F6423_close_of_the_last_of_two_table_files_before_the_stop", .prog = D,
               .inputs = {{"DREVOK.DAT", control(D, {"A", "B"})}, {"A.GST", good}, {"B.GST", good}},
               .inject = Injection{Op::close, 4, EIO},
               .out = failed_end({"A", "B"}), .err = report(6423, "CLOSE", "B.GST"),
               .made = {{"R.RES", repeated(kResLine, 2)}, {"TMP", kLastRowTmp}}});
  // FANLIR leaves its table file to the end of the run, after the stop: the third close
  // of a run of one table file. The report follows the stop message, the end of the run
  // stops there (no CR LF for the console), and the exit status stays 0.
  r.push_back({.name = "F6423_table_file_close_after_the_stop", .prog = F,
               .inputs = {{"FANLIR.DAT", control(F, {"A"})}, {"A.GST", good}},
               .inject = Injection{Op::close, 3, EIO},
               .out = echoes({"A"}) + "\r\n" + kStop, .err = report(6423, "CLOSE", "A.GST"), .status = 0,
               .made = {{"R.PER", kPerLine}, {"TMP", kLastRowTmp}}});
  // The same for the last of two table files (the fourth close), with a cause of its own.
  r.push_back({.name = "F6422_close_of_the_last_of_two_table_files_after_the_stop", .prog = F,
               .inputs = {{"FANLIR.DAT", control(F, {"A", "B"})}, {"A.GST", good}, {"B.GST", good}},
               .inject = Injection{Op::close, 4, ENOSPC},
               .out = echoes({"A", "B"}) + "\r\n" + kStop, .err = report(6422, "CLOSE", "B.GST"), .status = 0,
               .made = {{"R.PER", repeated(kPerLine, 2)}, {"TMP", kLastRowTmp}}});
  r.push_back({.name = "F6423_write_failed_during_the_run", .prog = F,
               .inputs = {{"FANLIR.DAT", control(F, {"A"})}, {"A.GST", many_blocks(100)}},
               .inject = Injection{Op::write, 1, EIO},
               .out = failed_end({"A"}), .err = report(6423, "WRITE", "R.PER"),
               .made = {{"R.PER", ""}, {"TMP", kLastRowTmp}}});
  // The console: the first echo fails, whatever the cause; nothing more reaches it.
  r.push_back({.name = "F6423_standard_output_closed", .prog = D,
               .inputs = {{"DREVOK.DAT", control(D, {"A"})}, {"A.GST", good}},
               .in_child = stdout_closed(),
               .out = "", .err = report(6423, "WRITE", "CON"), .made = {{"R.RES", ""}, {"TMP", ""}}});
  // With standard error closed the report is lost, but it must not land in a file
  // that took over handle 2, and the status still tells.
  r.push_back({.name = "F6416_with_standard_error_closed", .prog = D,
               .inputs = {{"DREVOK.DAT", control(D, {"A", "B"})}, {"A.GST", good}},
               .in_child = [] { ::close(2); },
               .out = failed_end({"A", "B"}), .err = "",
               .made = {{"R.RES", kResLine}, {"TMP", kLastRowTmp}}});
  r.push_back({.name = "F6423_broken_pipe", .prog = F,
               .inputs = {{"FANLIR.DAT", control(F, {"A"})}, {"A.GST", good}},
               .in_child = stdout_broken_pipe(),
               .out = "", .err = report(6423, "WRITE", "CON"), .made = {{"R.PER", ""}, {"TMP", ""}}});
  r.push_back({.name = "F6423_standard_output_full", .prog = D,
               .inputs = {{"DREVOK.DAT", control(D, {"A"})}, {"A.GST", good}},
               .in_child = stdout_full(),
               .out = "", .err = report(6423, "WRITE", "CON"), .made = {{"R.RES", ""}, {"TMP", ""}}});
  // The fourth console write is the CR LF of the console's close, after the stop.
  r.push_back({.name = "F6423_console_close", .prog = F,
               .inputs = {{"FANLIR.DAT", control(F, {"A"})}, {"A.GST", good}},
               .inject = Injection{Op::out, 4, EPIPE},
               .out = echoes({"A"}) + "\r\n" + kStop, .err = report(6423, "CLOSE", "CON"), .status = 0,
               .made = {{"R.PER", kPerLine}, {"TMP", kLastRowTmp}}});

  // --- arithmetic faults ---
  r.push_back({.name = "M6101_zero_divided_by_zero", .prog = D,
               .inputs = {{"DREVOK.DAT", control(D, {"A"}, lines({"0.0 0.0"}))}, {"A.GST", good}},
               .out = failed_end({"A"}), .err = fault_report("6101", "floating-point error: invalid"),
               .made = {{"R.RES", ""}, {"TMP", kLastRowTmp}}});
  r.push_back({.name = "M6101_zero_over_a_zero_count", .prog = F,
               .inputs = {{"FANLIR.DAT", control(F, {"A", "B"}, lines({"0.0", "17.0"}))}, {"A.GST", good},
                          {"B.GST", zero_counts}},
               .out = failed_end({"A", "B"}), .err = fault_report("6101", "floating-point error: invalid"),
               .made = {{"R.PER", lines({"····52.5000···13.2500··········0."})}, {"TMP", zero_counts_tmp}}});
  r.push_back({.name = "M6103_period_zero", .prog = D,
               .inputs = {{"DREVOK.DAT", control(D, {"A"}, lines({"30.0 0.0"}))}, {"A.GST", good}},
               .out = failed_end({"A"}), .err = fault_report("6103", "floating-point error: divide by zero"),
               .made = {{"R.RES", ""}, {"TMP", kLastRowTmp}}});
  r.push_back({.name = "M6103_interpolated_count_zero", .prog = F,
               .inputs = {{"FANLIR.DAT", control(F, {"A", "B"})}, {"A.GST", good}, {"B.GST", zero_counts}},
               .out = failed_end({"A", "B"}), .err = fault_report("6103", "floating-point error: divide by zero"),
               .made = {{"R.PER", kPerLine}, {"TMP", zero_counts_tmp}}});
  r.push_back({.name = "M6104_threshold_beyond_single_precision", .prog = D,
               .inputs = {{"DREVOK.DAT", control(D, {"A"}, lines({"3E38 0.01"}))}, {"A.GST", good}},
               .out = failed_end({"A"}), .err = fault_report("6104", "floating-point error: overflow"),
               .made = {{"R.RES", ""}, {"TMP", kLastRowTmp}}});
  r.push_back({.name = "M6104_end_rule_difference_beyond_single_precision", .prog = F,
               .inputs = {{"FANLIR.DAT", control(F, {"A", "B"})}, {"A.GST", good},
                          {"B.GST", table_file({"··52.5··13.25", "·11.25··-3E38···3E38···0.0···0.0···0.0"})}},
               .out = failed_end({"A", "B"}), .err = fault_report("6104", "floating-point error: overflow"),
               .made = {{"R.PER", kPerLine}, {"TMP", scratch_records("·11.25··-3E38···3E38···0.0···0.0···0.0")}}});
  r.push_back({.name = "M6201_negative_first_count", .prog = D,
               .inputs = {{"DREVOK.DAT", control(D, {"A", "B"})}, {"A.GST", good},
                          {"B.GST", table_file({"··52.5··13.25", "·11.25···-5.0···-5.0···0.0···0.0···0.0"})}},
               .out = failed_end({"A", "B"}), .err = fault_report("6201", "sqrt: DOMAIN error"),
               .made = {{"R.RES", kResLine}, {"TMP", scratch_records("·11.25···-5.0···-5.0···0.0···0.0···0.0")}}});
  return r;
}

// ---------------------------------------------------------------------------------
// Running a row.

// Every regular file of the directory (not following links) with its bytes.
Files regular_files(const TempDir& dir) {
  Files out;
  for (const auto& e : fs::directory_iterator(dir.path()))
    if (fs::is_regular_file(fs::symlink_status(e.path()))) out[e.path().filename().string()] = dir.read(e.path().filename().string());
  return out;
}

std::vector<std::string> names(const Files& files) {
  std::vector<std::string> out;
  for (const auto& [name, bytes] : files) out.push_back(name);
  return out;
}

// The files compared one by one; for a long file only where it first differs is shown.
void expect_files(const Files& actual, const Files& expected) {
  EXPECT_EQ(names(actual), names(expected));
  for (const auto& [name, want] : expected) {
    auto it = actual.find(name);
    if (it == actual.end()) continue;
    const std::string& got = it->second;
    if (got.size() + want.size() <= 1024) {
      EXPECT_EQ(got, want) << name;
    } else if (got != want) {
      std::size_t k = 0;
      while (k < got.size() && k < want.size() && got[k] == want[k]) ++k;
      ADD_FAILURE() << name << ": " << got.size() << " bytes, expected " << want.size()
                    << "; first difference at byte " << k << ":\n  got      " << testing::PrintToString(got.substr(k, 80))
                    << "\n  expected " << testing::PrintToString(want.substr(k, 80));
    }
  }
}

testing_support::RunResult run_in_process(const Row& row, const fs::path& dir) {
  FaultPlatform fp;
  fp.fail(row.inject->op, row.inject->k, row.inject->error, row.inject->times);
  const fs::path before = fs::current_path();
  fs::current_path(dir);
  const int status = tables::run_frame(row.prog == Prog::drevok ? drevok::description() : fanlir::description());
  fs::current_path(before);
  return {status, fp.out(), fp.err()};
}

// gtest shows a row by its name.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

class FailureMatrix : public testing::TestWithParam<Row> {};

TEST_P(FailureMatrix, ReportStatusAndFilesLeft) {
  const Row& row = GetParam();
  if (!row.skip.empty()) GTEST_SKIP() << row.skip;
  std::string exe = row.prog == Prog::drevok ? testing_support::drevok_exe() : testing_support::fanlir_exe();
  std::optional<TempDir> spare;
  if (row.unprivileged) {
    exe = reachable_program(exe, spare);
    if (std::string why = unprivileged_unavailable(exe); !why.empty()) GTEST_SKIP() << why;
  }

  TempDir dir;
  for (const auto& [name, bytes] : row.inputs) dir.write(name, bytes);
  if (row.unprivileged) fs::permissions(dir.path(), fs::perms::all);
  if (row.prepare) row.prepare(dir.path());

  testing_support::RunResult r;
  if (row.inject) {
    r = run_in_process(row, dir.path());
  } else {
    r = testing_support::run_program(exe, dir.path(), [&] {
      ::alarm(60);  // a run that hangs is killed and shows as status 142
      if (row.in_child) row.in_child();
      if (row.unprivileged) drop_privileges();
    });
  }
  EXPECT_EQ(r.err, row.err);
  EXPECT_EQ(r.out, row.out);
  EXPECT_EQ(r.status, row.status);

  fs::permissions(dir.path(), fs::perms::owner_all, fs::perm_options::add);
  Files expected = row.inputs;
  for (const auto& [name, bytes] : row.made) expected[name] = bytes;
  Files left = regular_files(dir);
  left.erase(row.unchecked);
  expect_files(left, expected);
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, FailureMatrix, testing::ValuesIn(rows()),
                         [](const testing::TestParamInfo<Row>& row) {
                           return std::string(row.param.prog == Prog::drevok ? "drevok_" : "fanlir_") +
                                  row.param.name;
                         });

}  // namespace
