/*
 * Compares the fixed-field renderer with texts written out by hand, for picked values, widths and
 * decimals. The table tests pass their rows through render, which returns the whole field as a
 * string, so blanks, sign and point count as much as the digits. A value too wide for its field is
 * expected as asterisks across the full width. The last test calls the renderer directly on part
 * of a larger buffer, so that the bytes around the field can be checked too.
 */
#include "io/fixed_field.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdio>
#include <string>
#include <string_view>

#include "support/table_text.h"

namespace {

// Texts below show each blank as a middle dot.
using testing_support::blanks;

// The renderer writes through a bare pointer, so the string must already have w characters. They
// start as NUL, so a column left unwritten shows up as a mismatch.
std::string render(float v, int w, int d) {
  std::string s(static_cast<std::size_t>(w), '\0');
  io::render_fixed_field(v, w, d, s.data());
  return s;
}

std::string describe(float v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
  return buf;
}

struct Case {
  float v;
  const char* shown;
};

TEST(FixedField, EightColumnsFourDecimals) {
  // -99.99996f rounds to 100.0000, which needs nine columns with its minus, hence the asterisks. A
  // value that rounds to zero loses its minus, as -0.00004f does.
  const Case cases[] = {
      {0.5f, "···.5000"},      {-0.5f, "··-.5000"},      {0.0f, "···.0000"},
      {-0.0f, "···.0000"},     {1.0f, "··1.0000"},       {12.5f, "·12.5000"},
      {-3.25f, "·-3.2500"},    {123.45678f, "123.4568"}, {999.99994f, "999.9999"},
      {1000.0f, "********"},   {-99.99995f, "-99.9999"}, {-99.99996f, "********"},
      {0.99996f, "··1.0000"},  {9.99995f, "·10.0000"},   {0.03125f, "···.0313"},
      {0.00006f, "···.0001"},  {-0.00006f, "··-.0001"},  {-0.00004f, "···.0000"},
      {-0.000001f, "···.0000"},
      // Just either side of the half-unit at 5e-5, and the largest values that fit.
      {0.000049999f, "···.0000"}, {0.000050001f, "···.0001"}, {99.99995f, "·99.9999"},
      {FLT_MAX, "********"},   {FLT_TRUE_MIN, "···.0000"}, {-FLT_TRUE_MIN, "···.0000"},
  };
  for (const Case& c : cases) EXPECT_EQ(render(c.v, 8, 4), blanks(c.shown)) << describe(c.v);
}

TEST(FixedField, TenColumnsNoDecimals) {
  // Seven significant digits are kept, so 12345678 shows as 12345680. Halves round away from zero:
  // 2.5 gives 3. and -1.5 gives -2.
  const Case cases[] = {
      {12345.6f, "····12346."},    {2.5f, "········3."},       {0.5f, "········1."},
      {0.3f, "········0."},        {-0.3f, "········0."},      {-0.5f, "·······-1."},
      {100.0f, "······100."},      {12345678.0f, "·12345680."}, {123456789.0f, "123456800."},
      {999999936.0f, "999999900."}, {1.0e9f, "**********"},    {-9999999.0f, "·-9999999."},
      {-1.0e8f, "**********"},
      {0.0f, "········0."},        {-0.0f, "········0."},      {0.49999997f, "········0."},
      {-99999992.0f, "-99999990."}, {8388607.5f, "··8388608."}, {-1.5f, "·······-2."},
  };
  for (const Case& c : cases) EXPECT_EQ(render(c.v, 10, 0), blanks(c.shown)) << describe(c.v);
}

std::string repeat(int n, char c) { return std::string(static_cast<std::size_t>(n), c); }

struct WidthCase {
  float v;
  int w;
  int d;
  // Blanks are plain spaces here, so this text is compared without going through blanks().
  std::string shown;
};

// Widths and decimals beyond the two the programs use: one- and two-column fields,
// the seven-digit limit reaching into the decimals, and the largest and smallest floats.
TEST(FixedField, OtherWidthsAndDecimals) {
  // 1234.5677f spends four of its seven digits before the point, leaving three decimals and a
  // padding zero: 1234.5680. -FLT_MAX takes a sign, 39 digits, the point and four decimals, so 45
  // columns hold it and 44 do not.
  const WidthCase cases[] = {
      {0.3f, 1, 0, "*"},
      {0.3f, 2, 0, "0."},
      {0.25f, 2, 1, ".3"},
      {-0.25f, 2, 1, "**"},
      {-0.25f, 3, 1, "-.3"},
      {-0.04f, 2, 1, ".0"},
      {7.0f, 2, 0, "7."},
      {1.0f / 3.0f, 12, 10, " .3333333000"},
      {1234.5677f, 12, 4, "   1234.5680"},
      {FLT_MAX, 64, 4, repeat(20, ' ') + "3402823" + repeat(32, '0') + ".0000"},
      {-FLT_MAX, 44, 4, repeat(44, '*')},
      {-FLT_MAX, 45, 4, "-3402823" + repeat(32, '0') + ".0000"},
      {FLT_TRUE_MIN, 52, 50, " ." + repeat(44, '0') + "140130"},
      {-FLT_TRUE_MIN, 47, 45, "-." + repeat(44, '0') + "1"},
      {-FLT_TRUE_MIN, 46, 44, " ." + repeat(44, '0')},
      {FLT_MIN, 63, 60, "  ." + repeat(37, '0') + "1175494" + repeat(16, '0')},
      {1.0e-14f, 20, 18, " ." + repeat(13, '0') + "10000"},
      {6.0e-15f, 16, 14, " ." + repeat(13, '0') + "1"},
      {-6.0e-15f, 16, 14, "-." + repeat(13, '0') + "1"},
      {4.0e-15f, 16, 14, " ." + repeat(14, '0')},
  };
  for (const WidthCase& c : cases) {
    EXPECT_EQ(render(c.v, c.w, c.d), c.shown)
        << describe(c.v) << " in " << c.w << " columns with " << c.d << " decimals";
  }
}

// The field is exactly w bytes: nothing is written before or after it.
TEST(FixedField, WritesOnlyItsColumns) {
  // Six guard characters stand on each side of the eight columns.
  std::string buf(20, '#');
  io::render_fixed_field(-3.25f, 8, 4, buf.data() + 6);
  EXPECT_EQ(buf, "###### -3.2500######");
  // The asterisk case is a separate outcome and must also stay within the same eight columns.
  io::render_fixed_field(5000.0f, 8, 4, buf.data() + 6);
  EXPECT_EQ(buf, "######********######");
}

}  // namespace
