// Result lines recognised by the programs' layouts: the general read, the plain read
// against it, and lines written through the layouts.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <random>
#include <regex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "drevok/description.h"
#include "fanlir/description.h"
#include "results/line_shape.h"
#include "results/result_columns.h"
#include "results/result_format.h"
#include "results/result_line.h"
#include "support/program_run.h"
#include "support/table_text.h"

namespace {

TEST(ResultLine, Layouts) {
  struct Case {
    std::string text;
    bool ok;
    const tables::Description* program;
    std::vector<float> values;
    std::vector<bool> stars;
  };
  const Case cases[] = {
      {"    47.2500    8.5000    5.0500    4.7720    5.2280", true, &drevok::description(),
       {47.25f, 8.5f, 5.05f, 4.772f, 5.228f}, {false, false, false, false, false}},
      {"    38.5000   -9.0000     .5000   -1.0000  ********", true, &drevok::description(),
       {38.5f, -9.0f, 0.5f, -1.0f, 0.0f}, {false, false, false, false, true}},
      {"    47.2500    8.5000         18.", true, &fanlir::description(), {47.25f, 8.5f, 18.0f}, {false, false, false}},
      {"    47.2500    8.5000  **********", true, &fanlir::description(), {47.25f, 8.5f, 0.0f}, {false, false, true}},
      {"    47.2500    8.5000          x.", false, nullptr, {}, {}},
      {"    47.2500    8.5000   5.0 5.0 5", false, nullptr, {}, {}},  // values out of their columns
      {"   47.2500    8.5000         18. ", false, nullptr, {}, {}},
      {"", false, nullptr, {}, {}},
  };
  for (const Case& c : cases) {
    for (auto* parse : {&results::parse_result_line, &results::parse_general_result_line}) {
      results::ResultLine line{};
      std::string why;
      ASSERT_EQ(parse(c.text, line, why), c.ok) << "'" << c.text << "': " << why;
      if (!c.ok) {
        EXPECT_FALSE(why.empty());
        continue;
      }
      EXPECT_EQ(line.program, c.program);
      ASSERT_EQ(static_cast<std::size_t>(line.count), c.values.size());
      for (std::size_t i = 0; i < c.values.size(); ++i) {
        EXPECT_EQ(line.stars[i], c.stars[i]) << c.text << " field " << i;
        if (!c.stars[i]) {
          EXPECT_EQ(line.value[i], c.values[i]) << c.text << " field " << i;
        }
      }
    }
  }
}

// Whether the line has the plain form, decided field by field by a pattern: blanks
// outside the fields' last 8 columns, and in those blanks, a '-', digits, the point
// where the field's decimals put it, those decimals.
bool plain_form(const results::LineShape& shape, const std::string& text) {
  std::string rest = text;
  for (const results::FieldSpan& f : shape.fields) {
    const std::size_t at = f.begin + f.width - 8;
    const std::string d = std::to_string(f.decimals);
    const std::regex written(f.decimals == 0 ? R"( *-?\d+\.)" : R"( *-?\d*\.\d{)" + d + "}");
    if (!std::regex_match(text.substr(at, 8), written)) return false;
    rest.replace(at, 8, 8, ' ');
  }
  return rest.find_first_not_of(' ') == std::string::npos;
}

// The plain read, of the line alone (read from a copy) and of the line in a longer text
// (read in place), takes exactly the lines of the plain form, and gives the values the
// general read gives them, bit for bit.
void check_plain_read(const results::LineShape& shape, const std::string& text) {
  const std::string padded = text + std::string(64, '7');
  float alone[5] = {}, in_place[5] = {};
  const bool expected = plain_form(shape, text);
  ASSERT_EQ(results::parse_plain_result_line(text.data(), text.size(), shape, alone), expected) << "'" << text << "'";
  ASSERT_EQ(results::parse_plain_result_line(padded.data(), padded.size(), shape, in_place), expected)
      << "'" << text << "'";
  if (!expected) return;
  results::ResultLine line{};
  std::string why;
  ASSERT_TRUE(results::parse_general_result_line(text, line, why)) << "'" << text << "': " << why;
  for (std::size_t i = 0; i < shape.fields.size(); ++i) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(alone[i]), std::bit_cast<std::uint32_t>(line.value[i])) << "'" << text << "'";
    EXPECT_EQ(std::bit_cast<std::uint32_t>(in_place[i]), std::bit_cast<std::uint32_t>(line.value[i]))
        << "'" << text << "'";
  }
}

// A line of the shape whose fields hold values as the programs write them.
std::string written_line(const results::LineShape& shape, std::mt19937& random) {
  std::uniform_real_distribution<double> value(-999.0, 9999.0);
  std::string text(shape.length, ' ');
  for (const results::FieldSpan& f : shape.fields) {
    char field[64];
    int n = 9;
    while (n > 8) n = std::snprintf(field, sizeof field, "%8.*f", static_cast<int>(f.decimals), value(random) / 100.0);
    text.replace(f.begin + f.width - 8, 8, field);
  }
  return text;
}

// Each field text goes in turn into each field of a line of either program whose other
// fields are plain; then lines as the programs write them with a few columns changed.
TEST(ResultLine, PlainReadGivesTheGeneralReadsValues) {
  std::vector<std::string> fields = {
      "  5.0500",  " -0.0000", "     .25", "-99.9999", "     18.", "   -.500", "00001.00", "99999999",  // no point
      "      -.",  "       .", "  -  5.0", "  5.0 00", "  +5.000", " 5.0E+01", "********", " 1.2.3  ",
      "\t5.00000", "5.0000  ", "--5.0000", "  5.-000", "       5", "        ", " 5.0\n000", "     -5.", "-1234.5.",
      "   .5000", "  -.5000", " - .5000", "   -1234", "0000.000", "  12345."};
  std::mt19937 random(7);
  std::uniform_real_distribution<double> value(-999.0, 9999.0);
  for (int k = 0; k < 300; ++k) {
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%8.*f", k % 5, value(random) / (k % 3 == 0 ? 1000.0 : 1.0));
    if (n == 8) fields.push_back(text);  // a wider value is written as asterisks
  }
  const std::string alphabet = " -.0123456789+*Ee\t,/";
  for (const tables::Description* program : {&drevok::description(), &fanlir::description()}) {
    const results::LineShape& shape = results::result_shape(*program);
    for (const std::string& field : fields) {
      for (const results::FieldSpan& f : shape.fields) {
        std::string text(shape.length, ' ');
        for (const results::FieldSpan& g : shape.fields) {
          const std::string one = "1." + std::string(g.decimals, '0');
          text.replace(g.begin + g.width - one.size(), one.size(), one);
        }
        text.replace(f.begin + f.width - field.size(), field.size(), field);
        check_plain_read(shape, text);
      }
    }
    for (int k = 0; k < 5000; ++k) {
      std::string text = written_line(shape, random);
      for (int changes = k % 4; changes > 0; --changes)
        text[random() % text.size()] = alphabet[random() % alphabet.size()];
      check_plain_read(shape, text);
    }
  }
}

// The marker is missing only in the columns that can hold it (DREVOK's 1.0 in B, BL,
// BR; never in AF or AL, nor anywhere in FANLIR's line, whatever the value), and so it
// is in the columns read from a whole file, cut among threads at every line.
TEST(ResultLine, MarkerOnlyInMarkedColumns) {
  struct Case {
    const char* text;
    std::vector<bool> marker, missing;
  };
  const Case levels[] = {
      {"·····1.0000····1.0000····1.0000····2.0000··********", {0, 0, 1, 0, 0}, {0, 0, 1, 0, 1}},
      {"·····2.0000·····.0000····1.0001····1.0000····1.0000", {0, 0, 0, 1, 1}, {0, 0, 0, 1, 1}},
  };
  const Case periods[] = {
      {"·····1.0000·····.0000··········1.", {0, 0, 0}, {0, 0, 0}},
      {"·····-.0000····1.0000·········-0.", {0, 0, 0}, {0, 0, 0}},
  };
  const testing_support::TempDir dir;
  for (const auto& [name, cases] : {std::pair{"L.RES", std::span<const Case>(levels)}, {"P.PER", std::span<const Case>(periods)}}) {
    std::string file;
    for (const Case& c : cases) {
      const std::string text = testing_support::blanks(c.text);
      file += text + "\r\n";
      results::ResultLine line{};
      std::string why;
      ASSERT_TRUE(results::parse_result_line(text, line, why)) << why;
      for (std::size_t i = 0; i < c.marker.size(); ++i) {
        EXPECT_EQ(line.marker(i), c.marker[i]) << c.text << " field " << i;
        EXPECT_EQ(line.missing(i), c.missing[i]) << c.text << " field " << i;
      }
    }
    dir.write(name, file);
    const results::ResultColumns columns = results::read_result_columns((dir.path() / name).string(), {1, 2});
    for (std::size_t k = 0; k < cases.size(); ++k)
      for (std::size_t i = 0; i < cases[k].marker.size(); ++i) {
        const bool marked = columns.program->columns[i].marked;
        EXPECT_EQ(marked && columns.marker[i][k] != 0, cases[k].marker[i]) << name << " row " << k << " column " << i;
        EXPECT_EQ(columns.missing[i][k] != 0, cases[k].missing[i]) << name << " row " << k << " column " << i;
      }
  }
}

// Lines written through each program's layout: the values rounded to the field, a
// value too wide for its field as asterisks, the line end of a file unit.
TEST(ResultFormat, EachProgramsLayout) {
  struct Case {
    const tables::Description* program;
    std::vector<float> values;
    const char* shown;
  };
  const Case cases[] = {
      {&drevok::description(), {12.5f, -3.25f, 0.5f, 1.0f, 123.45678f},
       "····12.5000···-3.2500·····.5000····1.0000··123.4568"},
      {&drevok::description(), {1.0f, 2.0f, 3.5f, 4.25f, 0.125f},
       "·····1.0000····2.0000····3.5000····4.2500·····.1250"},
      {&drevok::description(), {1000.0f, -100.0f, 0.0f, -0.00004f, 999.99994f},
       "···********··********·····.0000·····.0000··999.9999"},
      {&fanlir::description(), {12.5f, -3.25f, 12345.6f}, "····12.5000···-3.2500······12346."},
      {&fanlir::description(), {50.0f, 7.5f, 100.0f}, "····50.0000····7.5000········100."},
      {&fanlir::description(), {-0.5f, 0.03125f, -1.0e8f}, "·····-.5000·····.0313··**********"},
  };
  std::string out = "kept>";
  std::string expected = out;
  for (const Case& c : cases) {
    results::append_result_line(*c.program, c.values, out);
    expected += testing_support::blanks(c.shown) + "\r\n";
  }
  EXPECT_EQ(out, expected);
}

}  // namespace
