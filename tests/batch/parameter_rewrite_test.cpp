// A sweep's control files: the second parameter's value text replaced as the programs'
// read finds it, every other byte kept, and the files where that cannot be done safely.
#include <gtest/gtest.h>

#include <string>

#include "batch/parameter_rewrite.h"
#include "drevok/description.h"
#include "fanlir/description.h"

namespace {

using batch::RewriteStatus;

TEST(ParameterRewrite, PutsTheValueInPlaceOfTheSecondParameter) {
  struct Case {
    const tables::Description& program;
    std::string control, value, rewritten;
    std::size_t line;
  };
  const tables::Description& drevok = drevok::description();
  const tables::Description& fanlir = fanlir::description();
  const Case cases[] = {
      {drevok, "LEVELS\r\n100.0  20.0\r\nNORTH\r\n", "50", "LEVELS\r\n100.0  50\r\nNORTH\r\n", 2},
      {drevok, "R\n100.0,20.0,\nNORTH\n", "50", "R\n100.0,50,\nNORTH\n", 2},
      {drevok, "R\n100.0 , 20.0\nN\n", "50", "R\n100.0 , 50\nN\n", 2},                 // a comma joins the blanks
      {drevok, "R\n\t100.0\t \t20.0   \nN\n", "475", "R\n\t100.0\t \t475   \nN\n", 2},  // tabs and blanks
      {drevok, "R\n100.0\n20.0\nN\n", "50", "R\n100.0\n50\nN\n", 3},                     // on the next line
      {drevok, "R\n100.0,\n\n   \n  20.0 9\nN\n", "50", "R\n100.0,\n\n   \n  50 9\nN\n", 5},  // blank lines passed over
      {drevok, "R\n1.0E2 2.0D1\nN\n", "1e2", "R\n1.0E2 1e2\nN\n", 2},                    // exponent forms
      {drevok, "R\n100 2+1 30\nN\n", "5.5", "R\n100 5.5 30\nN\n", 2},                    // an exponent without a letter
      {drevok, "R\r\n100 20\r7 8\r\nN\r\n", "50", "R\r\n100 50\r7 8\r\nN\r\n", 2},       // the data ends at CR
      {drevok, "R\n100 20", "10", "R\n100 10", 2},                                         // no final LF
      {drevok, "R\n100 -2.0e+01\n", "+50", "R\n100 +50\n", 2},
      {fanlir, "PERIODS\r\n100.0\r\n5.0\r\nNORTH\r\n", "4.5", "PERIODS\r\n100.0\r\n4.5\r\nNORTH\r\n", 3},
      {fanlir, "R\n100.0 7.0\n5.0 6.0\nN\n", "4.5", "R\n100.0 7.0\n4.5 6.0\nN\n", 3},   // a read a line: not 7.0
      {fanlir, "R\n100\n\n  5.0,\nN\n", "5.5", "R\n100\n\n  5.5,\nN\n", 4},
  };
  for (const Case& c : cases) {
    const batch::Rewrite r = batch::rewrite_second_parameter(c.program, c.control, c.value);
    EXPECT_EQ(r.status, RewriteStatus::ok) << c.control;
    // The value goes in as the text given, not reformatted: "1e2" stays "1e2" beside a first
    // parameter written 1.0E2.
    EXPECT_EQ(r.text, c.rewritten) << c.control;
    EXPECT_EQ(r.line, c.line) << c.control;
  }
}

TEST(ParameterRewrite, RefusesWhatCannotBeRewrittenSafely) {
  struct Case {
    const tables::Description& program;
    std::string control;
    RewriteStatus status;
    // The line at which the search for the second parameter stopped. When the values run out it is
    // the last line with text, so "R\n" alone gives 1.
    std::size_t line;
  };
  const tables::Description& drevok = drevok::description();
  const tables::Description& fanlir = fanlir::description();
  // A repeat count is refused on either parameter. In "2*50" one piece of text supplies both
  // values, so replacing it would change the first parameter as well.
  const Case cases[] = {
      {drevok, "R\n2*50\nN\n", RewriteStatus::repeat_count, 2},
      {drevok, "R\n100\n1*20\nN\n", RewriteStatus::repeat_count, 3},
      {drevok, "R\n1*100 20\nN\n", RewriteStatus::repeat_count, 2},
      {drevok, "R\n100.0,,\nN\n", RewriteStatus::null_value, 2},
      {drevok, "R\n100.0,\n,20\nN\n", RewriteStatus::null_value, 3},
      {fanlir, "R\n100\n,5\nN\n", RewriteStatus::null_value, 3},
      {drevok, "R\n100.0/\n20\n", RewriteStatus::slash, 2},
      {drevok, "R\n100 2x0\nN\n", RewriteStatus::not_a_number, 2},
      {drevok, "R\n1x0 20\nN\n", RewriteStatus::not_a_number, 2},
      {drevok, "R\n100 '20'\nN\n", RewriteStatus::not_a_number, 2},
      {drevok, "R\n100\n", RewriteStatus::missing, 2},
      {fanlir, "R\n100 5\n", RewriteStatus::missing, 2},
      {drevok, "R\n", RewriteStatus::missing, 1},
  };
  for (const Case& c : cases) {
    const batch::Rewrite r = batch::rewrite_second_parameter(c.program, c.control, "50");
    EXPECT_EQ(r.status, c.status) << c.control;
    EXPECT_EQ(r.line, c.line) << c.control;
    // A refusal hands back no text at all, not even the unchanged control file.
    EXPECT_EQ(r.text, "") << c.control;
  }
}

TEST(ParameterRewrite, ValuesAreNumbersAsTheProgramsReadThem) {
  // A sign inside the number starts an exponent even without a letter, so "5+2" reads as 500.
  for (const char* good : {"50", "4.5", "1e2", "1D2", "+5", "-0.5", "5+2", ".5"}) EXPECT_TRUE(batch::is_sweep_value(good)) << good;
  // Separators, repeat counts, slashes and quotes mean something else to the read than part of a
  // number. "1e99" is well formed but lies far above the largest float, about 3.4E38.
  for (const char* bad : {"", "5 0", "5,0", "2*5", "5/", "abc", "1e", "'5'", "(5)", "5\r", "inf", "nan", "1e99"})
    EXPECT_FALSE(batch::is_sweep_value(bad)) << bad;
}

}  // namespace
