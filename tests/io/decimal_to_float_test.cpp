#include "io/decimal_to_float.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/decimal_reference.h"
#include "support/float_bits.h"

namespace {

using io::ConvStatus;
using io::decimal_to_float;

using testing_support::bits;
using testing_support::hex;

const char* name(ConvStatus s) {
  switch (s) {
    case ConvStatus::ok: return "ok";
    case ConvStatus::not_a_number: return "not_a_number";
    case ConvStatus::double_overflow: return "double_overflow";
    case ConvStatus::float_overflow: return "float_overflow";
  }
  return "?";
}

// Converts and checks the result bit for bit.
void expect_value(const std::string& text, float expected) {
  float out = 12345.0f;
  const ConvStatus st = decimal_to_float(text, out);
  EXPECT_EQ(st, ConvStatus::ok) << "text " << text << " gave " << name(st);
  EXPECT_EQ(bits(out), bits(expected))
      << "text " << text << ": got " << hex(out) << ", expected " << hex(expected);
}

// Checks a failure and that the output is left alone.
void expect_failure(const std::string& text, ConvStatus expected) {
  const float sentinel = -7.25f;
  float out = sentinel;
  const ConvStatus st = decimal_to_float(text, out);
  EXPECT_EQ(st, expected) << "text \"" << text << "\" gave " << name(st) << ", expected "
                          << name(expected);
  EXPECT_EQ(bits(out), bits(sentinel))
      << "text \"" << text << "\" changed the output on failure";
}

// Exact decimal text of m * 2^e, as "<digits>E<exp10>".
std::string exact_text(std::uint64_t m, int e) {
  std::vector<int> digits;  // little-endian decimal
  for (; m != 0; m /= 10) digits.push_back(static_cast<int>(m % 10));
  if (digits.empty()) digits.push_back(0);
  const int factor = e >= 0 ? 2 : 5;  // m * 2^-k == m * 5^k / 10^k
  for (int k = 0; k < std::abs(e); ++k) {
    int carry = 0;
    for (int& d : digits) {
      const int v = d * factor + carry;
      d = v % 10;
      carry = v / 10;
    }
    for (; carry != 0; carry /= 10) digits.push_back(carry % 10);
  }
  std::string s;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) s += static_cast<char>('0' + *it);
  return s + "E" + std::to_string(e >= 0 ? 0 : e);
}

// Inserts `tail` right after the mantissa digits of an exact_text result.
std::string append_digits(const std::string& text, const std::string& tail) {
  const auto epos = text.find('E');
  std::string mant = text.substr(0, epos);
  int exp10 = std::stoi(text.substr(epos + 1));
  exp10 -= static_cast<int>(tail.size());
  return mant + tail + "E" + std::to_string(exp10);
}

TEST(DecimalToFloat, AcceptedForms) {
  const float f150 = 150.0f;
  const struct {
    const char* text;
    float expected;
  } cases[] = {
      {"1.5E2", f150},  {"1.5e2", f150}, {"1.5D2", f150}, {"1.5d2", f150},
      {"1.5+2", f150},  {"150", f150},   {"+150.", f150}, {"15000E-2", f150},
      {"1.5E+2", f150}, {"1.5D+02", f150}, {".15e3", f150}, {"0.0015+5", f150},
      {"1.5-2", static_cast<float>(0.015)},
      {"2+4", 20000.0f},
      {".5", 0.5f},     {"5.", 5.0f},    {"-.5", -0.5f},  {"7", 7.0f},
      {"-0", -0.0f},    {"0", 0.0f},     {"+0.", 0.0f},   {"-0.000E5", -0.0f},
      {"-0E99999999999999999999", -0.0f},
      {"18.75", 18.75f}, {"-0.125E+02", -12.5f},
      {"0.1", static_cast<float>(0.1)},
      {"3.4028234E38", FLT_MAX}, {"-3.4028234E38", -FLT_MAX},
      {"1E-40", static_cast<float>(1e-40)},
      {"1.401298464324817E-45", 0x1p-149f},  // smallest subnormal
      {"1E-50", 0.0f},  {"-1E-50", -0.0f},
      {"16777217", 16777216.0f},   // tie, rounds to even
      {"16777219", 16777220.0f},   // tie, rounds to even (upwards)
      {"1.17549435E-38", FLT_MIN},
  };
  for (const auto& c : cases) expect_value(c.text, c.expected);
}

TEST(DecimalToFloat, RejectedTexts) {
  const struct {
    const char* text;
    ConvStatus expected;
  } cases[] = {
      {"", ConvStatus::not_a_number},       {"+", ConvStatus::not_a_number},
      {"-", ConvStatus::not_a_number},      {".", ConvStatus::not_a_number},
      {"+.", ConvStatus::not_a_number},     {"E5", ConvStatus::not_a_number},
      {".E5", ConvStatus::not_a_number},    {"1.5E", ConvStatus::not_a_number},
      {"1.5E+", ConvStatus::not_a_number},  {"1.5+", ConvStatus::not_a_number},
      {"1.5x", ConvStatus::not_a_number},   {"1.2.3", ConvStatus::not_a_number},
      {"1.5E2.0", ConvStatus::not_a_number}, {"1.5E+-2", ConvStatus::not_a_number},
      {"1+-2", ConvStatus::not_a_number},   {"--1", ConvStatus::not_a_number},
      {"1 ", ConvStatus::not_a_number},     {" 1", ConvStatus::not_a_number},
      {"1,5", ConvStatus::not_a_number},    {"0x10", ConvStatus::not_a_number},
      {"inf", ConvStatus::not_a_number},    {"nan", ConvStatus::not_a_number},
      {"1e5e5", ConvStatus::not_a_number},  {"1E2+3", ConvStatus::not_a_number},
      {"1.5Q2", ConvStatus::not_a_number},  {"1.5EE2", ConvStatus::not_a_number},
      {"3.4028235E38", ConvStatus::float_overflow},
      {"-3.4028235E38", ConvStatus::float_overflow},
      {"1E39", ConvStatus::float_overflow},
      {"1.7976931348623157E308", ConvStatus::float_overflow},  // DBL_MAX
      {"1E400", ConvStatus::double_overflow},
      {"-1E400", ConvStatus::double_overflow},
      {"1.8E308", ConvStatus::double_overflow},
      {"1E99999999999999999999", ConvStatus::double_overflow},
  };
  for (const auto& c : cases) expect_failure(c.text, c.expected);
  // An embedded NUL is a character like any other, not an end of text.
  expect_failure(std::string("1\0", 2), ConvStatus::not_a_number);
}

// The failure bound is the double 0x1.fffffe0000001p+127 itself: it rounds to
// FLT_MAX, the next double up fails. Texts are exact decimals of these doubles and
// of points between them, so the double rounding step decides.
TEST(DecimalToFloat, FloatOverflowBoundIsExact) {
  const std::uint64_t m = 0x1fffffe0000001;  // bound = m * 2^75, m odd
  expect_value(exact_text(m, 75), FLT_MAX);
  expect_value(std::string("-").append(exact_text(m, 75)), -FLT_MAX);
  expect_value(exact_text(4 * m + 1, 73), FLT_MAX);              // a quarter ulp above
  expect_failure(exact_text(m + 1, 75), ConvStatus::float_overflow);  // next double
  expect_failure(exact_text(4 * m + 3, 73), ConvStatus::float_overflow);
  // Midpoint to the next double: ties to the even neighbour, which is above the bound.
  const std::string mid = exact_text(2 * m + 1, 74);
  expect_failure(mid, ConvStatus::float_overflow);
  // One unit below the midpoint (an integer, whose last digit is nonzero) stays at the bound.
  std::string below = mid;
  const auto last = below.find('E') - 1;
  ASSERT_NE(below[last], '0');
  --below[last];
  expect_value(below, FLT_MAX);
  // The strict float limit itself and the usual text of it both stay in range.
  expect_value(exact_text(0xffffff, 104), FLT_MAX);
  // Halfway between FLT_MAX and 2^128 as a float tie would round up; but it is far
  // above the bound, so it fails rather than giving infinity.
  expect_failure(exact_text(0x1ffffff, 103), ConvStatus::float_overflow);
}

// DBL_MAX fails as a float; its midpoint to 2^1024 ties to the (even) infinity side.
TEST(DecimalToFloat, DoubleOverflowBoundIsExact) {
  const std::uint64_t dmax = (std::uint64_t{1} << 53) - 1;  // DBL_MAX = dmax * 2^971
  expect_failure(exact_text(dmax, 971), ConvStatus::float_overflow);
  const std::string mid = exact_text(2 * dmax + 1, 970);
  expect_failure(mid, ConvStatus::double_overflow);
  std::string below = mid;
  const auto last = below.find('E') - 1;
  ASSERT_NE(below[last], '0');
  --below[last];
  expect_failure(below, ConvStatus::float_overflow);
}

// Float ties written as plain decimals of up to 15 digits (the short conversion) and
// with an exponent (the exact-operand path): each is exactly halfway between two
// floats and goes to the even one. A product by a rounded power of ten lands a unit
// off the tie and goes the other way (3265948800.00000 reads 256 too high).
TEST(DecimalToFloat, DecimalTiesGoToEven) {
  const struct {
    const char* text;
    float expected;
  } cases[] = {
      {"60755.541015625", 0x1.daa714p+15f},   {"-784766.15625", -0x1.7f2fc4p+19f},
      {"+1022132.40625", 0x1.f3168cp+19f},    {"0000715942.28125", 0x1.5d94c8p+19f},
      {"3265948800.00000", 0x1.8554d8p+31f},  {"240766.914062500", 0x1.d63f74p+17f},
      {"-0129894404.00000", -0x1.ef82p+26f},  {"1038660.40625", 0x1.fb288cp+19f},
      {"60755541015625E-9", 0x1.daa714p+15f}, {"6.0755541015625+4", 0x1.daa714p+15f},
      {"-78476615625d-5", -0x1.7f2fc4p+19f},  {"102213240625E-5", 0x1.f3168cp+19f},
  };
  for (const auto& c : cases) expect_value(c.text, c.expected);
}

// Texts within half a double ulp of a float tie: the double step lands on the tie,
// which then goes to even; a direct decimal-to-float conversion goes the other way.
TEST(DecimalToFloat, RoundsThroughDouble) {
  const struct {
    std::string text;
    float expected;
  } cases[] = {
      // 1 + 2^-24 + 2^-60: just above the tie between 1 and 1 + 2^-23.
      {exact_text((std::uint64_t{1} << 60) + (std::uint64_t{1} << 36) + 1, -60), 1.0f},
      // 1 + 3*2^-24 - 2^-60: just below the tie between 1 + 2^-23 and 1 + 2^-22.
      {exact_text((std::uint64_t{1} << 60) + (std::uint64_t{3} << 36) - 1, -60),
       1.0f + 0x1p-22f},
      // 3*2^-150 - 2^-210: just below the subnormal tie between 2^-149 and 2^-148.
      {exact_text((std::uint64_t{3} << 60) - 1, -210), 0x1p-148f},
      // 2^-150 + 2^-220: just above half the smallest subnormal; the double is the tie,
      // which goes to even zero.
      {exact_text((std::uint64_t{1} << 60) + 7, -210), 0.0f},
  };
  for (const auto& c : cases) {
    expect_value(c.text, c.expected);
    const float via_double = static_cast<float>(std::strtod(c.text.c_str(), nullptr));
    const float direct = std::strtof(c.text.c_str(), nullptr);
    EXPECT_EQ(bits(via_double), bits(c.expected))
        << c.text;
    EXPECT_NE(bits(direct), bits(c.expected))
        << c.text << " is not a double-rounding case";
  }
}

// The fast conversions are exact only while the digits fit a double: the short path
// (no exponent, at most 15 digits) and the exact-operand path (at most 19 digits, a
// value w of at most 2^53, a power of ten from 10^-22 to 10^22). Texts on either side
// of each limit. The texts with w above 2^53 lie within a unit in their last digit of a
// float tie, so that w rounded to a double before the scaling lands on the other side
// of the tie (the first text would read 9.0073 instead of 9.0072 at four decimals).
// Leading zeros count as digits; 20 digits overflow w (2^64 would wrap to 0).
TEST(DecimalToFloat, FastPathExactnessLimits) {
  const struct {
    const char* text;
    float expected;
  } cases[] = {
      // 16 digits without an exponent, w above 2^53, the point anywhere.
      {"9.007250308990479", 0x1.203b64p+3f},
      {"9.007236003875731", 0x1.203b46p+3f},
      {"-9.999885082244873", -0x1.3fff10p+3f},
      {"90.07309341430665", 0x1.684adap+6f},
      {"900.7290954589843", 0x1.c25d52p+9f},
      {"900720.0312500001", 0x1.b7ce02p+19f},
      {"900721824.0000001", 0x1.ad7f66p+29f},
      {"900719935487.9999", 0x1.a36e2ep+39f},
      {"9999962603519.999", 0x1.230986p+43f},
      {"900720173776896.1", 0x1.9999a2p+49f},
      // 16 digits with w at and just below 2^53: exact in a double.
      {"9007199254740991", 0x1p+53f},
      {"9007199254740992", 0x1p+53f},
      {"9.007199254740991", 0x1.203afap+3f},
      {"9.007199254740992", 0x1.203afap+3f},
      {"900719925474099.1", 0x1.99999ap+49f},
      // 16 to 19 digits with w above 2^53, with an exponent or more digits.
      {"9776792526245117E-14", 0x1.87125cp+6f},
      {"-90072331.99999999E0", -0x1.579942p+26f},
      {"9007219200.000001D+0", 0x1.0c6fa2p+33f},
      {"0009.007250308990479", 0x1.203b64p+3f},
      {"-0.9007250308990479E1", -0x1.203b64p+3f},
      {"1.5123636126518249", 0x1.832a44p+0f},
      {"342279517650604248E-17", 0x1.b61e28p+1f},
      {"502.3838043212890625", 0x1.f66240p+8f},
      {"9999999999999999999", 0x1.158e46p+63f},
      // 20 digits: w would overflow.
      {"18446744073709551616", 0x1p+64f},
      {"18446744073709551621", 0x1p+64f},
      {"1844674407370955161.7", 0x1.99999ap+60f},
      // Powers of ten at and beyond the exact ones, as exponents and as digits.
      {"1E22", 0x1.0f0cf0p+73f},
      {"1E-22", 0x1.e39202p-74f},
      {"1E23", 0x1.52d02cp+76f},
      {"1E-23", 0x1.82db34p-77f},
      {"9007199254740992E22", 0x1.0f0cf0p+126f},
      {"9007199254740992E-22", 0x1.e39202p-21f},
      {"9007199254740993E-22", 0x1.e39202p-21f},
      {"0.0000000000000000000001", 0x1.e39202p-74f},
      {"0.00000000000000000000001", 0x1.82db34p-77f},
  };
  for (const auto& c : cases) {
    float reference = 0.0f;
    ASSERT_EQ(testing_support::reference_decimal_to_float(c.text, reference), ConvStatus::ok) << c.text;
    ASSERT_EQ(bits(reference), bits(c.expected)) << c.text << ": the reference reads " << hex(reference);
    expect_value(c.text, c.expected);
    // The scan a record's reader uses, ended by the string's NUL.
    const std::string text = c.text;
    const char* stop = nullptr;
    float out = 0.0f;
    EXPECT_EQ(io::scan_terminated_decimal(text.data(), text.data() + text.size(), stop, out), ConvStatus::ok);
    EXPECT_EQ(stop, text.data() + text.size()) << text;
    EXPECT_EQ(bits(out), bits(c.expected)) << "terminated scan of " << text << ": got " << hex(out);
  }
}

TEST(DecimalToFloat, LongTextsAndHugeExponents) {
  const std::string zeros500(500, '0');
  const std::string zeros800(800, '0');
  expect_value(zeros500 + "1.5", 1.5f);
  expect_value("-" + zeros500 + "." + zeros500 + "15E501", -1.5f);
  expect_value("1" + zeros800 + "E-800", 1.0f);
  expect_value("0." + std::string(999, '0') + "1E1000", 1.0f);
  expect_value("1" + zeros800 + "E-99999999999999999999", 0.0f);
  expect_value("1E-99999999999999999", 0.0f);
  expect_value("-1E-999999999999999999999999", -0.0f);
  expect_failure("1" + zeros800 + ".", ConvStatus::double_overflow);
  expect_failure("0." + zeros800 + "1E99999999999999999999", ConvStatus::double_overflow);

  // Midpoint between the doubles 1 + 2^-24 (even) and the next one up. Exactly
  // there, the double is 1 + 2^-24, a float tie that goes to 1. Any nonzero digit,
  // however far out, moves the double up and the float with it.
  const std::string mid = exact_text((std::uint64_t{1} << 53) + (std::uint64_t{1} << 29) + 1, -53);
  expect_value(mid, 1.0f);
  expect_value(zeros500 + append_digits(mid, zeros800), 1.0f);
  expect_value(append_digits(mid, zeros800 + "1"), 1.0f + 0x1p-23f);
  expect_value(zeros500 + append_digits(mid, zeros800 + "0001" + zeros800), 1.0f + 0x1p-23f);
}

}  // namespace
