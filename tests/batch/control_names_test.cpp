// The file names gst-batch takes from a control file to link a run directory's table
// files and to find its result file: the programs' own name rule, on the lines the
// programs read names from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch/control_names.h"
#include "drevok/description.h"
#include "fanlir/description.h"

namespace {

TEST(ControlNames, TableNamesFollowTheParameters) {
  struct Case {
    const tables::Description& program;
    std::string control;
    std::vector<std::string> tables;
  };
  const tables::Description& drevok = drevok::description();
  const tables::Description& fanlir = fanlir::description();
  const Case cases[] = {
      {drevok, "R\r\n100 20\r\nNORTH\r\n  COAST\r\nHIGHLANDS\r\n", {"NORTH.GST", "COAST.GST", "HIGHLAND.GST"}},
      {drevok, "R\n100.0  2\n1\n2\nA B\nNORTH\nA B\n", {"1.GST", "2.GST", "A B.GST", "NORTH.GST"}},  // once each
      {drevok, "R\n100\n20\nNORTH\n", {"NORTH.GST"}},               // the parameters span two lines
      {drevok, "R\n100 20\nX\n\nLAST", {"X.GST", ".GST", "LAST.GST"}},  // blank line; no final LF
      {drevok, "R\n1 2\n../UP\n/ABS\nNOR\rTH\n", {"NOR.GST"}},       // no directories; data ends at CR
      {drevok, "R\nNORTH\nSOUTH\n", {}},                             // no parameters: the run stops there
      {drevok, "R\n100 20\n", {}},
      {fanlir, "R\n100 5\n4.5\nNORTH\n", {"NORTH.GST"}},            // one parameter a line
      {fanlir, "R\n100\n4.5\n", {}},
      {drevok, "R\n", {}},
      {drevok, "", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(batch::table_names(c.program, c.control), c.tables) << c.control;
}

TEST(ControlNames, ResultNameFromLineOne) {
  struct Case {
    std::string control, extension, result;
  };
  const Case cases[] = {
      {"LEVELS\r\n100 20\r\n", ".RES", "LEVELS.RES"},
      {"LONGNAMEXYZ\n", ".PER", "LONGNAME.PER"},
      {"  COAST\r\n", ".PER", "COAST.PER"},
      {"A B\n", ".RES", "A B.RES"},
      {"\n", ".RES", ".RES"},
  };
  for (const Case& c : cases) EXPECT_EQ(batch::result_name(c.control, c.extension), c.result) << c.control;
}

}  // namespace
