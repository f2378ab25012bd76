// The frame, end to end: both built programs run in a fresh directory; standard output,
// standard error, exit status and every file left behind are compared byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/both_programs.h"
#include "support/expected_reports.h"
#include "support/program_run.h"
#include "support/table_text.h"

namespace {

using testing_support::control;
using testing_support::failed_end;
using testing_support::kNineLines;
using testing_support::kStopMessage;
using testing_support::lines;
using testing_support::normal_end;
using testing_support::Program;
using testing_support::programs;
using testing_support::report;
using testing_support::scratch_records;
using testing_support::TempDir;

using Files = std::map<std::string, std::string>;

const std::string kLastLine = scratch_records("·21.25····1.0····1.0···0.0···0.0···0.0");

struct Outcome {
  std::string out, err;
  int status;
  Files files;
};

void expect_run(const Program& p, const TempDir& dir, const Outcome& expected) {
  testing_support::RunResult r = testing_support::run_program(p.exe, dir.path());
  EXPECT_EQ(r.out, expected.out);
  EXPECT_EQ(r.err, expected.err);
  EXPECT_EQ(r.status, expected.status);
  EXPECT_EQ(dir.files(), expected.files);
}

// One run: the files it finds, and what it must give and leave.
struct Run {
  std::string what;
  Files inputs;  // regular files written before the run
  std::string out, err;
  int status;
  Files made;                  // files the run creates or changes, with their bytes
  std::string directory = "";  // a directory made before the run, if any
};

void expect_runs(const Program& p, const std::vector<Run>& runs) {
  for (const Run& c : runs) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    for (const auto& [name, bytes] : c.inputs) dir.write(name, bytes);
    if (!c.directory.empty()) std::filesystem::create_directory(dir.path() / c.directory);
    Files files = c.inputs;
    for (const auto& [name, bytes] : c.made) files[name] = bytes;
    expect_run(p, dir, {c.out, c.err, c.status, files});
  }
}

// Runs that end normally, with no table file and with two.
TEST(Frame, NormalRuns) {
  for (const Program& p : programs()) {
    SCOPED_TRACE(p.control);
    expect_runs(p, {
        {"no table file", {{p.control, control(p, {})}}, kStopMessage, "", 0, {{p.result, ""}, {"TMP", ""}}},
        {"two table files",
         {{p.control, control(p, {"A", "B"})}, {"A.GST", kNineLines}, {"B.GST", kNineLines}},
         "A       .GST\r\nB       .GST\r\nStop - Program terminated.\r\n\r\n", "", 0,
         {{p.result, p.nine_lines + p.nine_lines}, {"TMP", kLastLine}}},
    });
  }
}

// Columns 1 to 8 of a name line make the name; the echo shows the 12-character name,
// the file opened has its outer blanks and the blanks before the point removed.
TEST(Frame, TableFileNames) {
  struct Case {
    const char* line;
    const char* echoed;
    const char* file;
  };
  const Case cases[] = {
      {"ABCDEFGHIJ", "ABCDEFGH", "ABCDEFGH.GST"},
      {"··AB", "··AB····", "AB.GST"},
      {"A·B", "A·B·····", "A B.GST"},
      {"ab", "ab······", "ab.GST"},
      {"AB······XYZ", "AB······", "AB.GST"},
      {"", "········", ".GST"},
  };
  for (const Program& p : programs()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(p.control + " name line '" + c.line + "'");
      TempDir dir;
      const std::string ctl = control(p, {c.line});
      dir.write(p.control, ctl);
      dir.write(c.file, kNineLines);
      expect_run(p, dir,
                 {normal_end({c.echoed}), "", 0,
                  {{p.control, ctl}, {c.file, kNineLines}, {p.result, p.nine_lines}, {"TMP", kLastLine}}});
    }
  }
}

// A missing table file ends the run after its echo; lines of earlier files are kept.
TEST(Frame, MissingTableFile) {
  struct Case {
    std::vector<std::string> names;  // the last one is missing
    std::string control_tail;        // its name lines
    std::string missing;             // the name reported
  };
  const Case cases[] = {
      {{"········"}, lines({""}), ".GST"},
      {{"A·······", "M·······"}, lines({"A", "M"}), "M.GST"},
      {{"A·······", "\x1A·······"}, lines({"A"}) + "\x1A", "\x1A.GST"},  // editor's end mark
  };
  for (const Program& p : programs()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(p.control + " missing " + c.missing);
      TempDir dir;
      const std::string ctl = lines({"R"}) + p.parameters + c.control_tail;
      dir.write(p.control, ctl);
      Files files{{p.control, ctl}, {p.result, ""}, {"TMP", ""}};
      if (c.names.size() > 1) {
        dir.write("A.GST", kNineLines);
        files["A.GST"] = kNineLines;
        files[p.result] = p.nine_lines;
        files["TMP"] = kLastLine;
      }
      expect_run(p, dir, {failed_end(c.names), report(6416, "OPEN", c.missing), 1, files});
    }
  }
}

// The same table file on consecutive lines keeps its unit and position.
TEST(Frame, SameTableFileTwiceInARow) {
  const std::string resumed = kNineLines + lines({"52.5 13.25", "·7.0"}) + kNineLines;
  const std::string short_header_last = kNineLines + lines({"52.5 13.25", "·7.0"});
  for (const Program& p : programs()) {
    SCOPED_TRACE(p.control);
    expect_runs(p, {
        {"first pass ended at the end of the file",
         {{p.control, control(p, {"A", "a"})}, {"A.GST", kNineLines}},
         failed_end({"A", "a"}), report(6405, "READ", "A.GST"), 1,
         {{p.result, p.nine_lines}, {"TMP", kLastLine}}},
        {"first pass ended at a short header line",
         {{p.control, control(p, {"A", "A"})}, {"A.GST", resumed}},
         normal_end({"A", "A"}), "", 0,
         {{p.result, p.nine_lines + p.nine_lines}, {"TMP", kLastLine}}},
        {"first pass ended at a short header on the last line: the end is met anew",
         {{p.control, control(p, {"A", "A"})}, {"A.GST", short_header_last}},
         failed_end({"A", "A"}), report(6501, "READ", "A.GST"), 1,
         {{p.result, p.nine_lines}, {"TMP", scratch_records("·7.0")}}},
        {"named apart, the file is read again",
         {{p.control, control(p, {"A", "B", "A"})}, {"A.GST", kNineLines}, {"B.GST", kNineLines}},
         normal_end({"A", "B", "A"}), "", 0,
         {{p.result, p.nine_lines + p.nine_lines + p.nine_lines}, {"TMP", kLastLine}}},
    });
  }
}

// Failures of the frame's own steps: what is reported and what is left.
TEST(Frame, FailuresBeforeTheTableFiles) {
  for (const Program& p : programs()) {
    SCOPED_TRACE(p.control);
    expect_runs(p, {
        {"missing control file", {}, "", report(6416, "OPEN", p.control), 1, {}},
        {"\"TMP\" is a directory", {{p.control, control(p, {})}}, "", report(6414, "OPEN", "TMP"), 1, {},
         "TMP"},
        {"empty control file", {{p.control, ""}}, "", report(6501, "READ", p.control), 1, {{"TMP", ""}}},
        {"result file exists",
         {{p.control, control(p, {"A"})}, {p.result, "OLD\r\n"}, {"A.GST", kNineLines}},
         "", report(6415, "OPEN", p.result), 1, {{"TMP", ""}}},
        {"no parameter line", {{p.control, lines({"R"})}}, "", report(6501, "READ", p.control), 1,
         {{p.result, ""}, {"TMP", ""}}},
        {"parameter not a number", {{p.control, lines({"R", "1.5x 3", "17", "A"})}}, "",
         report(6103, "READ", p.control), 1, {{p.result, ""}, {"TMP", ""}}},
    });
  }
}

// "TMP" is opened with its contents in place; after the run it holds the two records
// of the last line re-read, whether the run ended normally or not, and is left alone
// when no line was re-read.
TEST(Frame, ScratchFile) {
  const std::string old_tmp = std::string(2000, 'x') + "\r\nold\r\n";
  const std::string short_row = lines({"T", "1 1", "T", "1 2", "·11.0 1 1", "·12.0 1 1 0 0 0"});
  const std::string wide_row = lines({"T", "1 1", "T", "1 2", "·11.0 -3E38 3E38 0 0 0"});
  for (const Program& p : programs()) {
    SCOPED_TRACE(p.control);
    expect_runs(p, {
        {"overwritten by a run",
         {{p.control, control(p, {"A"})}, {"TMP", old_tmp}, {"A.GST", kNineLines}},
         normal_end({"A"}), "", 0,
         {{p.result, p.nine_lines}, {"TMP", kLastLine}}},
        {"kept when nothing is re-read",
         {{p.control, control(p, {})}, {"TMP", old_tmp}},
         kStopMessage, "", 0,
         {{p.result, ""}}},
        {"written at a failure in a data row",
         {{p.control, control(p, {"A", "B"})}, {"TMP", old_tmp}, {"A.GST", kNineLines}, {"B.GST", short_row}},
         failed_end({"A", "B"}), report(6501, "READ", "TMP"), 1,
         {{p.result, p.nine_lines}, {"TMP", scratch_records("·11.0 1 1")}}},
        {"written at an arithmetic fault",
         {{p.control, control(p, {"B"})}, {"B.GST", wide_row}},
         failed_end({"B"}), "\r\nrun-time error M6104: MATH\r\n- floating-point error: overflow\r\n", 1,
         {{p.result, ""}, {"TMP", scratch_records("·11.0 -3E38 3E38 0 0 0")}}},
    });
  }
}

}  // namespace
