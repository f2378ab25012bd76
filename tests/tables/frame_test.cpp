// The frame, end to end: both built programs run in a fresh directory; standard output,
// standard error, exit status and every file left behind are compared byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "io/error_report.h"
#include "support/expected_reports.h"
#include "support/program_run.h"
#include "table_text.h"

namespace {

using tables_test::kNineLines;
using tables_test::lines;
using tables_test::scratch_records;
using testing_support::TempDir;

using Files = std::map<std::string, std::string>;

struct Program {
  std::string exe;
  std::string control;     // control file name
  std::string result;      // result file name for the base name R
  std::string parameters;  // the parameter lines
  std::string nine_lines;  // the result line of the nine-line table file, with its CR LF
};

std::vector<Program> programs() {
  return {
      {testing_support::drevok_exe(), "DREVOK.DAT", "R.RES", lines({"30.0 3.0"}),
       lines({"····52.5000···13.2500···17.9167···17.3327···18.3491"})},
      {testing_support::fanlir_exe(), "FANLIR.DAT", "R.PER", lines({"1000.0", "17.0"}),
       lines({"····52.5000···13.2500·········65."})},
  };
}

const std::string kStop = testing_support::kStopMessage;
const std::string kLastLine = scratch_records("·21.25····1.0····1.0···0.0···0.0···0.0");

// The echo of a table file name: the 12 characters, inner and trailing blanks included.
std::string echo(std::string_view name) { return tables_test::padded(name, 8) + ".GST"; }

// Standard output of a run that echoed these names: each echo is ended by the next one
// or by the end of the run.
std::string echoes(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) out += (i ? "\r\n" : "") + echo(names[i]);
  return out;
}

std::string normal_end(const std::vector<std::string>& names) {
  return names.empty() ? kStop : echoes(names) + "\r\n" + kStop + "\r\n";
}

std::string failed_end(const std::vector<std::string>& names) {
  return names.empty() ? "" : echoes(names) + "\r\n";
}

std::string report(int number, const std::string& statement, const std::string& file) {
  return "\r\nrun-time error F" + std::to_string(number) + ": " + statement + "(" + file + ")\r\n- " +
         io::run_error_message(number) + "\r\n";
}

// A control file naming result file R, with the program's parameters and these names.
std::string control(const Program& p, std::initializer_list<std::string_view> names) {
  return lines({"R"}) + p.parameters + lines(names);
}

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

TEST(Frame, NoTableFile) {
  for (const Program& p : programs()) {
    SCOPED_TRACE(p.control);
    TempDir dir;
    dir.write(p.control, control(p, {}));
    expect_run(p, dir, {kStop, "", 0, {{p.control, control(p, {})}, {p.result, ""}, {"TMP", ""}}});
  }
}

TEST(Frame, TwoTableFiles) {
  for (const Program& p : programs()) {
    SCOPED_TRACE(p.control);
    TempDir dir;
    const std::string ctl = control(p, {"A", "B"});
    dir.write(p.control, ctl);
    dir.write("A.GST", kNineLines);
    dir.write("B.GST", kNineLines);
    expect_run(p, dir,
               {"A       .GST\r\nB       .GST\r\nStop - Program terminated.\r\n\r\n", "", 0,
                {{p.control, ctl},
                 {"A.GST", kNineLines},
                 {"B.GST", kNineLines},
                 {p.result, p.nine_lines + p.nine_lines},
                 {"TMP", kLastLine}}});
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

// The same table file on consecutive lines keeps its connection and position.
TEST(Frame, SameTableFileTwiceInARow) {
  const std::string resumed = kNineLines + lines({"52.5 13.25", "·7.0"}) + kNineLines;
  for (const Program& p : programs()) {
    SCOPED_TRACE(p.control);
    {
      SCOPED_TRACE("first pass ended at the end of the file");
      TempDir dir;
      const std::string ctl = control(p, {"A", "a"});
      dir.write(p.control, ctl);
      dir.write("A.GST", kNineLines);
      expect_run(p, dir,
                 {failed_end({"A", "a"}), report(6405, "READ", "A.GST"), 1,
                  {{p.control, ctl}, {"A.GST", kNineLines}, {p.result, p.nine_lines}, {"TMP", kLastLine}}});
    }
    {
      SCOPED_TRACE("first pass ended at a short header line");
      TempDir dir;
      const std::string ctl = control(p, {"A", "A"});
      dir.write(p.control, ctl);
      dir.write("A.GST", resumed);
      expect_run(p, dir,
                 {normal_end({"A", "A"}), "", 0,
                  {{p.control, ctl}, {"A.GST", resumed}, {p.result, p.nine_lines + p.nine_lines},
                   {"TMP", kLastLine}}});
    }
    {
      SCOPED_TRACE("first pass ended at a short header on the last line: the end is met anew");
      TempDir dir;
      const std::string ctl = control(p, {"A", "A"});
      const std::string text = kNineLines + lines({"52.5 13.25", "·7.0"});
      dir.write(p.control, ctl);
      dir.write("A.GST", text);
      expect_run(p, dir,
                 {failed_end({"A", "A"}), report(6501, "READ", "A.GST"), 1,
                  {{p.control, ctl}, {"A.GST", text}, {p.result, p.nine_lines}, {"TMP", scratch_records("·7.0")}}});
    }
    {
      SCOPED_TRACE("named apart, the file is read again");
      TempDir dir;
      const std::string ctl = control(p, {"A", "B", "A"});
      dir.write(p.control, ctl);
      dir.write("A.GST", kNineLines);
      dir.write("B.GST", kNineLines);
      expect_run(p, dir,
                 {normal_end({"A", "B", "A"}), "", 0,
                  {{p.control, ctl},
                   {"A.GST", kNineLines},
                   {"B.GST", kNineLines},
                   {p.result, p.nine_lines + p.nine_lines + p.nine_lines},
                   {"TMP", kLastLine}}});
    }
  }
}

// Failures of the frame's own steps: what is reported and what is left.
TEST(Frame, FailuresBeforeTheTableFiles) {
  for (const Program& p : programs()) {
    SCOPED_TRACE(p.control);
    {
      SCOPED_TRACE("missing control file");
      TempDir dir;
      expect_run(p, dir, {"", report(6416, "OPEN", p.control), 1, {}});
    }
    {
      SCOPED_TRACE("\"TMP\" is a directory");
      TempDir dir;
      const std::string ctl = control(p, {});
      dir.write(p.control, ctl);
      std::filesystem::create_directory(dir.path() / "TMP");
      expect_run(p, dir, {"", report(6414, "OPEN", "TMP"), 1, {{p.control, ctl}}});
    }
    {
      SCOPED_TRACE("empty control file");
      TempDir dir;
      dir.write(p.control, "");
      expect_run(p, dir, {"", report(6501, "READ", p.control), 1, {{p.control, ""}, {"TMP", ""}}});
    }
    {
      SCOPED_TRACE("result file exists");
      TempDir dir;
      const std::string ctl = control(p, {"A"});
      dir.write(p.control, ctl);
      dir.write(p.result, "OLD\r\n");
      dir.write("A.GST", kNineLines);
      expect_run(p, dir,
                 {"", report(6415, "OPEN", p.result), 1,
                  {{p.control, ctl}, {p.result, "OLD\r\n"}, {"A.GST", kNineLines}, {"TMP", ""}}});
    }
    {
      SCOPED_TRACE("no parameter line");
      TempDir dir;
      dir.write(p.control, lines({"R"}));
      expect_run(p, dir,
                 {"", report(6501, "READ", p.control), 1, {{p.control, lines({"R"})}, {p.result, ""}, {"TMP", ""}}});
    }
    {
      SCOPED_TRACE("parameter not a number");
      TempDir dir;
      const std::string ctl = lines({"R", "1.5x 3", "17", "A"});
      dir.write(p.control, ctl);
      expect_run(p, dir, {"", report(6103, "READ", p.control), 1, {{p.control, ctl}, {p.result, ""}, {"TMP", ""}}});
    }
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
    {
      SCOPED_TRACE("overwritten by a run");
      TempDir dir;
      const std::string ctl = control(p, {"A"});
      dir.write(p.control, ctl);
      dir.write("TMP", old_tmp);
      dir.write("A.GST", kNineLines);
      expect_run(p, dir,
                 {normal_end({"A"}), "", 0,
                  {{p.control, ctl}, {"A.GST", kNineLines}, {p.result, p.nine_lines}, {"TMP", kLastLine}}});
    }
    {
      SCOPED_TRACE("kept when nothing is re-read");
      TempDir dir;
      const std::string ctl = control(p, {});
      dir.write(p.control, ctl);
      dir.write("TMP", old_tmp);
      expect_run(p, dir, {kStop, "", 0, {{p.control, ctl}, {p.result, ""}, {"TMP", old_tmp}}});
    }
    {
      SCOPED_TRACE("written at a failure in a data row");
      TempDir dir;
      const std::string ctl = control(p, {"A", "B"});
      dir.write(p.control, ctl);
      dir.write("TMP", old_tmp);
      dir.write("A.GST", kNineLines);
      dir.write("B.GST", short_row);
      expect_run(p, dir,
                 {failed_end({"A", "B"}), report(6501, "READ", "TMP"), 1,
                  {{p.control, ctl},
                   {"A.GST", kNineLines},
                   {"B.GST", short_row},
                   {p.result, p.nine_lines},
                   {"TMP", scratch_records("·11.0 1 1")}}});
    }
    {
      SCOPED_TRACE("written at an arithmetic fault");
      TempDir dir;
      const std::string ctl = control(p, {"B"});
      dir.write(p.control, ctl);
      dir.write("B.GST", wide_row);
      expect_run(p, dir,
                 {failed_end({"B"}), "\r\nrun-time error M6104: MATH\r\n- floating-point error: overflow\r\n", 1,
                  {{p.control, ctl},
                   {"B.GST", wide_row},
                   {p.result, ""},
                   {"TMP", scratch_records("·11.0 -3E38 3E38 0 0 0")}}});
    }
  }
}

}  // namespace
