// The file names gst-batch takes from a control file to link a run directory's table
// files and to find its result file: the programs' own name rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch/control_names.h"

namespace {

TEST(ControlNames, TableNamesFollowTheNameField) {
  struct Case {
    std::string control;
    std::vector<std::string> tables;
  };
  const Case cases[] = {
      {"R\r\n100 20\r\nNORTH\r\n  COAST\r\nHIGHLANDS\r\n", {"100 20.GST", "NORTH.GST", "COAST.GST", "HIGHLAND.GST"}},
      {"R\n1\n2\nA B\nNORTH\nA B\n", {"1.GST", "2.GST", "A B.GST", "NORTH.GST"}},  // once each, first order
      {"R\nX\n\nLAST", {"X.GST", ".GST", "LAST.GST"}},                           // blank line; no final LF
      {"R\n../UP\n/ABS\nNOR\rTH\n", {"NOR.GST"}},                                 // no directories; data ends at CR
      {"R\n", {}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(batch::table_names(c.control), c.tables) << c.control;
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
