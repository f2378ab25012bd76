// Result lines recognised by the programs' layouts, and the grid test of the map.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "plot/result_line.h"
#include "plot/site_grid.h"

namespace {

TEST(ResultLine, Layouts) {
  struct Case {
    std::string text;
    bool ok;
    plot::ResultKind kind;
    std::vector<float> values;
    std::vector<bool> stars;
  };
  const Case cases[] = {
      {"    47.2500    8.5000    5.0500    4.7720    5.2280", true, plot::ResultKind::levels,
       {47.25f, 8.5f, 5.05f, 4.772f, 5.228f}, {false, false, false, false, false}},
      {"    38.5000   -9.0000     .5000   -1.0000  ********", true, plot::ResultKind::levels,
       {38.5f, -9.0f, 0.5f, -1.0f, 0.0f}, {false, false, false, false, true}},
      {"    47.2500    8.5000         18.", true, plot::ResultKind::periods, {47.25f, 8.5f, 18.0f}, {false, false, false}},
      {"    47.2500    8.5000  **********", true, plot::ResultKind::periods, {47.25f, 8.5f, 0.0f}, {false, false, true}},
      {"    47.2500    8.5000          x.", false, {}, {}, {}},
      {"    47.2500    8.5000   5.0 5.0 5", false, {}, {}, {}},  // values out of their columns
      {"   47.2500    8.5000         18. ", false, {}, {}, {}},
      {"", false, {}, {}, {}},
  };
  for (const Case& c : cases) {
    plot::ResultLine line{};
    std::string why;
    ASSERT_EQ(plot::parse_result_line(c.text, line, why), c.ok) << "'" << c.text << "': " << why;
    if (!c.ok) {
      EXPECT_FALSE(why.empty());
      continue;
    }
    EXPECT_EQ(line.kind, c.kind);
    ASSERT_EQ(static_cast<std::size_t>(line.count), c.values.size());
    for (std::size_t i = 0; i < c.values.size(); ++i) {
      EXPECT_EQ(line.stars[i], c.stars[i]) << c.text << " field " << i;
      if (!c.stars[i]) {
        EXPECT_EQ(line.value[i], c.values[i]) << c.text << " field " << i;
      }
    }
  }
}

// Whether the line has the plain form, decided field by field by a pattern: blanks
// outside the fields' last 8 columns, and in those blanks, a '-', digits, the point
// where the field's decimals put it, those decimals.
bool plain_form(const plot::LineShape& shape, const std::string& text) {
  std::string rest = text;
  for (const plot::FieldSpan& f : shape.fields) {
    const std::size_t at = f.begin + f.width - 8;
    const std::string d = std::to_string(f.decimals);
    const std::regex written(f.decimals == 0 ? R"( *-?\d+\.)" : R"( *-?\d*\.\d{)" + d + "}");
    if (!std::regex_match(text.substr(at, 8), written)) return false;
    rest.replace(at, 8, 8, ' ');
  }
  return rest.find_first_not_of(' ') == std::string::npos;
}

// The plain read, of the line alone (read from a copy) and of the line in a longer text
// (read in place), takes exactly the lines of the plain form, and gives the values
// parse_result_line gives them, bit for bit.
void check_plain_read(const plot::LineShape& shape, const std::string& text) {
  const std::string padded = text + std::string(64, '7');
  float alone[5] = {}, in_place[5] = {};
  const bool expected = plain_form(shape, text);
  ASSERT_EQ(plot::parse_plain_result_line(text.data(), text.size(), shape, alone), expected) << "'" << text << "'";
  ASSERT_EQ(plot::parse_plain_result_line(padded.data(), padded.size(), shape, in_place), expected)
      << "'" << text << "'";
  if (!expected) return;
  plot::ResultLine line{};
  std::string why;
  ASSERT_TRUE(plot::parse_result_line(text, line, why)) << "'" << text << "': " << why;
  for (std::size_t i = 0; i < shape.fields.size(); ++i) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(alone[i]), std::bit_cast<std::uint32_t>(line.value[i])) << "'" << text << "'";
    EXPECT_EQ(std::bit_cast<std::uint32_t>(in_place[i]), std::bit_cast<std::uint32_t>(line.value[i]))
        << "'" << text << "'";
  }
}

// A line of the shape whose fields hold values as the programs write them.
std::string written_line(const plot::LineShape& shape, std::mt19937& random) {
  std::uniform_real_distribution<double> value(-999.0, 9999.0);
  std::string text(shape.length, ' ');
  for (const plot::FieldSpan& f : shape.fields) {
    char field[64];
    int n = 9;
    while (n > 8) n = std::snprintf(field, sizeof field, "%8.*f", static_cast<int>(f.decimals), value(random) / 100.0);
    text.replace(f.begin + f.width - 8, 8, field);
  }
  return text;
}

// Each field text goes in turn into each field of a line of either kind whose other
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
  for (const plot::ResultKind kind : {plot::ResultKind::levels, plot::ResultKind::periods}) {
    const plot::LineShape& shape = plot::result_shape(kind);
    for (const std::string& field : fields) {
      for (const plot::FieldSpan& f : shape.fields) {
        std::string text(shape.length, ' ');
        for (const plot::FieldSpan& g : shape.fields) {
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

TEST(SiteGrid, RegularOnlyWhenStepsAreWholeMultiplesAndCellsFill) {
  struct Case {
    std::vector<float> x, y;
    bool grid;
    int nx, ny;
  };
  const Case cases[] = {
      {{0, 1, 2, 0, 1, 2}, {0, 0, 0, 1, 1, 1}, true, 3, 2},
      {{0.1f, 0.2f, 0.3f, 0.5f}, {3, 3, 3, 3}, true, 5, 1},     // a gap of two steps; one row
      {{0, 1, 2.5f}, {0, 1, 2}, false, 0, 0},                    // 2.5 is no multiple of 1
      {{0, 1, 100}, {0, 0, 0}, false, 0, 0},                     // 3 sites in 101 cells
      {{5}, {5}, false, 0, 0},                                   // one site: a point
  };
  for (const Case& c : cases) {
    auto g = plot::regular_grid(c.x, c.y);
    ASSERT_EQ(g.has_value(), c.grid) << c.x.size() << " sites";
    if (!g) continue;
    EXPECT_EQ(g->x.cells, c.nx);
    EXPECT_EQ(g->y.cells, c.ny);
  }
}

}  // namespace
