// The colour scale's range of a map: the smallest and largest value of the chosen column
// among the sites that hold one, wherever in the file the sites without a value lie
// (DREVOK's marker 1.0 in B, BL or BR, a field of asterisks). Expectations are the
// decimals of the files' text as single precision.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "plot/map_data.h"
#include "plot/map_plot.h"
#include "support/float_bits.h"
#include "support/program_run.h"

namespace {

using plot::MapValue;
using testing_support::bits;
using testing_support::hex;

constexpr double kStars = -1e30;  // a field written as asterisks

// A field of F8.4 (or, for T, F10.0), asterisks for kStars.
std::string field(double v, int width, int decimals) {
  if (v == kStars) return "  " + std::string(static_cast<std::size_t>(width), '*');
  char buf[32];
  std::snprintf(buf, sizeof buf, "  %*.*f", width, decimals, v);
  return buf;
}

// A .RES line (AF, AL, B, BL, BR) or, with three values, a .PER line (AF, AL, T).
std::string result_line(const std::vector<double>& v) {
  // Built by append: GCC 12 at -O3 flags " " + a temporary string with a false -Wrestrict.
  std::string line(" ");
  line.append(field(v[0], 8, 4)).append(field(v[1], 8, 4));
  if (v.size() == 3) return line.append(field(v[2], 9, 0)).append(".\r\n");
  for (std::size_t i = 2; i < v.size(); ++i) line.append(field(v[i], 8, 4));
  return line.append("\r\n");
}

struct RangeCase {
  const char* name;
  const char* file;  // its extension tells the program
  std::optional<MapValue> value;
  std::vector<std::vector<double>> lines;
  bool has_range;  // some site holds a value on the scale
  float lo, hi;
  long no_level, stars;
};

TEST(ColourRange, FromTheValuesOnlyWhereverTheOthersLie) {
  const RangeCase cases[] = {
      {"marker first", "M.RES", std::nullopt,
       {{40, 8, 1, 1, 1}, {40, 8.5, 2.5, 2, 3}, {40, 9, 4.25, 4, 4.5}}, true, 2.5f, 4.25f, 1, 0},
      {"marker last", "M.RES", std::nullopt,
       {{40, 8, 2.5, 2, 3}, {40, 8.5, 4.25, 4, 4.5}, {40, 9, 1, 1, 1}}, true, 2.5f, 4.25f, 1, 0},
      {"marker between values below and above it", "M.RES", std::nullopt,
       {{40, 8, 1, 1, 1}, {40, 8.5, 0.25, 0.2, 0.3}, {40, 9, 1, 1, 1}, {40, 9.5, 0.75, 0.7, 0.8}}, true, 0.25f, 0.75f, 2, 0},
      {"all markers", "M.RES", std::nullopt, {{40, 8, 1, 1, 1}, {40, 8.5, 1, 1, 1}}, false, 0, 0, 2, 0},
      {"asterisks first", "S.RES", std::nullopt,
       {{40, 8, kStars, 2, 3}, {40, 8.5, 3.5, 3, 4}, {40, 9, 5.125, 5, 5.25}}, true, 3.5f, 5.125f, 0, 1},
      {"asterisks, then a marker, then one value", "S.RES", std::nullopt,
       {{40, 8, kStars, 2, 3}, {40, 8.5, 1, 1, 1}, {40, 9, 6.5, 6, 7}}, true, 6.5f, 6.5f, 1, 1},
      {"negative values after a marker", "N.RES", std::nullopt,
       {{40, 8, 1, 1, 1}, {40, 8.5, -2.5, -3, -2}, {40, 9, -0.5, -1, 0}}, true, -2.5f, -0.5f, 1, 0},
      {"BL with its marker first", "L.RES", MapValue::BL,
       {{40, 8, 5, 1, 6}, {40, 8.5, 5, 4.5, 6}, {40, 9, 9, 7.75, 10}}, true, 4.5f, 7.75f, 1, 0},
      {"spread with a marker in BR first", "P.RES", MapValue::spread,
       {{40, 8, 5, 4, 1}, {40, 8.5, 5, 4.5, 6}, {40, 9, 9, 7.75, 10}}, true, 1.5f, 2.25f, 1, 0},
      {"T of 1 first is a value (the marker is DREVOK's)", "T.PER", std::nullopt,
       {{40, 8, 1}, {40, 8.5, 20}, {40, 9, 300}}, true, 1.0f, 300.0f, 0, 0},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::TempDir dir;
    std::string text;
    for (const auto& l : c.lines) text += result_line(l);
    dir.write(c.file, text);
    const std::string path = (dir.path() / c.file).string();
    const plot::MapData d = plot::read_map_data(path, c.value, false);
    EXPECT_EQ(d.no_level, c.no_level);
    EXPECT_EQ(d.stars, c.stars);
    const long on_scale = static_cast<long>(d.v.size()) - d.no_level - d.stars;
    EXPECT_EQ(on_scale > 0, c.has_range) << on_scale << " sites on the scale";
    if (!c.has_range) continue;
    EXPECT_EQ(bits(d.vmin), bits(c.lo)) << hex(d.vmin) << " want " << hex(c.lo);
    EXPECT_EQ(bits(d.vmax), bits(c.hi)) << hex(d.vmax) << " want " << hex(c.hi);
    // The scale the map and the server draw with spans the same range.
    const plot::ColourScale s = plot::colour_scale(d, plot::ScaleChoice::linear, path);
    EXPECT_EQ(s.lo, static_cast<double>(c.lo));
    EXPECT_EQ(s.hi, static_cast<double>(c.hi));
    // Each site with a value falls in the scale's step of its value: the lowest in the
    // first step, the highest in the last (or the middle when they are one value).
    for (std::size_t i = 0; i < d.v.size(); ++i) {
      if (d.cls[i] != plot::SiteClass::value) continue;
      if (c.lo == c.hi) {
        EXPECT_EQ(s.bucket(d.v[i]), 128) << "site " << i;
      } else {
        if (bits(d.v[i]) == bits(c.lo)) {
          EXPECT_EQ(s.bucket(d.v[i]), 0) << "site " << i;
        }
        if (bits(d.v[i]) == bits(c.hi)) {
          EXPECT_EQ(s.bucket(d.v[i]), 255) << "site " << i;
        }
      }
    }
  }
}

}  // namespace
