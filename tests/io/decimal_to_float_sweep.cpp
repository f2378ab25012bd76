// Randomised and boundary comparison of decimal_to_float against an independent
// reference: the text spelled for strtod, strtod, then a cast to float, with the
// overflow classes decided from the strtod result (support/decimal_reference.h).
#include "io/decimal_to_float.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/decimal_reference.h"
#include "support/float_bits.h"

namespace {

using io::ConvStatus;

struct Result {
  ConvStatus status;
  std::uint32_t bits;  // meaningful when status is ok
  bool operator==(const Result&) const = default;
};

// A conversion's status, with the value's bits when it gave one.
Result result(ConvStatus st, float out) { return {st, st == ConvStatus::ok ? testing_support::bits(out) : 0u}; }

// What the reference makes of the text.
Result reference(const std::string& text) {
  float out = 0.0f;
  const ConvStatus st = testing_support::reference_decimal_to_float(text, out);
  return result(st, out);
}

Result convert(const std::string& text) {
  float out = 0.0f;
  const ConvStatus st = io::decimal_to_float(text, out);
  return result(st, out);
}

// The scan a record's reader uses, stopped by the terminator after the text (the
// string's NUL here) instead of a bound; it must convert every text the same way.
Result convert_terminated(const std::string& text) {
  const char* const end = text.data() + text.size();
  const char* stop = nullptr;
  float out = 0.0f;
  ConvStatus st = io::scan_terminated_decimal(text.data(), end, stop, out);
  if (stop != end) st = ConvStatus::not_a_number;
  return result(st, out);
}

std::string describe(const Result& r) {
  switch (r.status) {
    case ConvStatus::ok: return testing_support::hex(std::bit_cast<float>(r.bits));
    case ConvStatus::not_a_number: return "not_a_number";
    case ConvStatus::double_overflow: return "double_overflow";
    case ConvStatus::float_overflow: return "float_overflow";
  }
  return "?";
}

// Counts disagreements with the reference and reports the first few.
class Checker {
 public:
  void check(const std::string& text) { check(text, reference(text)); }
  void check(const std::string& text, const Result& expected) {
    ++checked_;
    for (const Result& got : {convert(text), convert_terminated(text)}) {
      if (got == expected) continue;
      if (++mismatches_ <= 10) {
        ADD_FAILURE() << "text " << (text.size() > 200 ? text.substr(0, 200) + "..." : text)
                      << ": got " << describe(got) << ", expected " << describe(expected);
      }
    }
  }
  ~Checker() {
    EXPECT_EQ(mismatches_, 0u) << "of " << checked_ << " texts";
    EXPECT_GT(checked_, 0u);
  }

 private:
  std::size_t checked_ = 0;
  std::size_t mismatches_ = 0;
};

std::string digits(std::mt19937_64& rng, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>('0' + rng() % 10);
  return s;
}

// Random exponent part in any of the accepted spellings, or none.
std::string exponent(std::mt19937_64& rng, int range) {
  static const char* const kLead[] = {"E", "e", "D", "d", "E+", "e-", "D-", "d+", "+", "-"};
  if (rng() % 3 == 0) return "";
  const int value = static_cast<int>(rng() % static_cast<unsigned>(range + 1));
  std::string lead = kLead[rng() % 10];
  std::string zeros(rng() % 8 == 0 ? rng() % 4 : 0, '0');
  if (lead.back() != '-' && lead.back() != '+' && rng() % 2 == 0) lead += '-';
  return lead + zeros + std::to_string(value);
}

std::string sign(std::mt19937_64& rng) {
  switch (rng() % 4) {
    case 0: return "-";
    case 1: return "+";
    default: return "";
  }
}

// A mantissa of up to max_int integer and max_frac fraction digits, at least one digit.
std::string mantissa(std::mt19937_64& rng, int max_int, int max_frac) {
  for (;;) {
    const std::string int_part = digits(rng, static_cast<int>(rng() % static_cast<unsigned>(max_int + 1)));
    const bool point = rng() % 3 != 0;
    const std::string frac =
        point ? digits(rng, static_cast<int>(rng() % static_cast<unsigned>(max_frac + 1))) : "";
    if (int_part.empty() && frac.empty()) continue;
    return int_part + (point ? "." : "") + frac;
  }
}

// Exact decimal of d as "d.ddd...e+XX" with trailing zeros of the mantissa removed.
// glibc prints exact digits; `precision` must leave room for all of them, which the
// trailing zero shows.
template <class Real>
std::string exact(Real d, int precision) {
  static char buf[1200];
  std::snprintf(buf, sizeof buf, sizeof(Real) == sizeof(double) ? "%.*e" : "%.*Le", precision, d);
  std::string s = buf;
  const auto epos = s.find('e');
  EXPECT_EQ(s[epos - 1], '0') << "precision too small for " << s;
  auto last = s.find_last_not_of('0', epos - 1);
  if (s[last] == '.') --last;
  return s.substr(0, last + 1) + s.substr(epos);
}

// Texts a hair above and below an exact decimal (whose last digit is nonzero); the
// hair is `pad` zeros out past the last digit.
std::string hair_above(const std::string& s, std::size_t pad = 3) {
  const auto epos = s.find('e');
  return s.substr(0, epos) + (s.find('.') < epos ? "" : ".") + std::string(pad, '0') + "1" +
         s.substr(epos);
}
std::string hair_below(const std::string& s, std::size_t pad = 3) {
  const auto epos = s.find('e');
  std::string m = s.substr(0, epos);
  --m.back();
  return m + (s.find('.') < epos ? "" : ".") + std::string(pad, '9') + s.substr(epos);
}

// Digits enough for any double at or above 2^-1074 (767 significant digits).
constexpr int kAllDigits = 800;
// Digits enough for a double, or a midpoint of two doubles, at or above 2^-151.
constexpr int kFloatRangeDigits = 200;

void check_around(Checker& c, double d, int precision) {
  if (!std::isfinite(d)) return;
  const std::string e = exact(d, precision);
  c.check(e);
  if (e.find_first_of("123456789") != std::string::npos) {
    c.check(hair_above(e));
    c.check(hair_below(e));
  }
}

TEST(DecimalToFloatSweep, RandomShortTexts) {
  std::mt19937_64 rng(20240601);
  Checker c;
  auto text = [&rng](int max_digits, int max_exponent) {
    std::string t = sign(rng);
    t += mantissa(rng, max_digits, max_digits);
    t += exponent(rng, max_exponent);
    return t;
  };
  for (int i = 0; i < 1'000'000; ++i) c.check(text(9, 45));
  for (int i = 0; i < 200'000; ++i) c.check(text(20, 400));
}

// Random doubles over the whole range, printed at random precision: covers both
// overflow classes, subnormal floats and underflow to zero.
TEST(DecimalToFloatSweep, RandomDoubles) {
  std::mt19937_64 rng(7);
  Checker c;
  char buf[64];
  for (int i = 0; i < 600'000; ++i) {
    const double d = std::bit_cast<double>(rng());
    if (!std::isfinite(d)) continue;
    std::snprintf(buf, sizeof buf, "%.*e", static_cast<int>(rng() % 18), d);
    c.check(buf);
  }
  // The float range, denser.
  for (int i = 0; i < 600'000; ++i) {
    const auto bits = static_cast<std::uint32_t>(rng());
    const float f = std::bit_cast<float>(bits);
    if (!std::isfinite(f)) continue;
    std::snprintf(buf, sizeof buf, "%.*g", 1 + static_cast<int>(rng() % 12), static_cast<double>(f));
    c.check(buf);
  }
}

// Float ties (exact in double), hairs either side of them, and their double
// neighbours: the cases where double rounding and the sticky handling matter.
TEST(DecimalToFloatSweep, NearFloatTies) {
  std::mt19937_64 rng(99);
  Checker c;
  for (int i = 0; i < 60'000; ++i) {
    const float f = std::bit_cast<float>(static_cast<std::uint32_t>(rng() % 0x7f7fffffu));
    const float up = std::nextafter(f, INFINITY);
    const double tie = (static_cast<double>(f) + static_cast<double>(up)) / 2;
    check_around(c, tie, kFloatRangeDigits);
    check_around(c, std::nextafter(tie, 0.0), kFloatRangeDigits);
    check_around(c, std::nextafter(tie, INFINITY), kFloatRangeDigits);
    // Midpoints between the tie and its double neighbours (exact in long double):
    // exactly there, and a hair either side, far out past the last digit.
    for (const double nb : {std::nextafter(tie, 0.0), std::nextafter(tie, INFINITY)}) {
      const std::string mid = exact((static_cast<long double>(tie) + nb) / 2, kFloatRangeDigits);
      c.check(mid);
      const std::size_t pad = rng() % 8 == 0 ? 900 : 3;
      c.check(hair_above(mid, pad));
      c.check(hair_below(mid, pad));
    }
  }
}

// The digits of a decimal integer less one (leading zeros kept): "1000" gives "0999".
std::string minus_one(std::string digits) {
  std::size_t i = digits.size();
  while (digits[--i] == '0') digits[i] = '9';
  --digits[i];
  return digits;
}

// Float ties whose exact decimal is short, in every text form the scan's paths take:
// plain decimals of up to 15 digits (the short conversion), with and without a point,
// with leading and trailing zeros and signs; 16 to 19 digits or an exponent (the
// exact-operand path); more digits (the long form); and a hair above and below each
// tie in plain text. Every tie is odd * 2^t with a 25-bit odd factor.
TEST(DecimalToFloatSweep, ShortTextTies) {
  std::mt19937_64 rng(26);
  Checker c;
  std::size_t short_ties = 0;
  for (int i = 0; i < 100'000; ++i) {
    const std::uint64_t odd = (rng() & 0xffffffu) | 0x1000001u;
    const int t = static_cast<int>(rng() % 45) - 20;  // -20..24: 2^-20 to 2^48 and more
    const double tie = std::ldexp(static_cast<double>(odd), t);
    char buf[80];
    std::snprintf(buf, sizeof buf, "%.*f", t < 0 ? -t : 0, tie);  // exact: t fraction digits
    const std::string text = buf;
    const std::size_t point = text.find('.');
    const std::string int_part = text.substr(0, point);
    const std::string frac = point == std::string::npos ? "" : text.substr(point + 1);
    const std::string all = int_part + frac;
    const std::size_t n = all.size();
    const auto padded = [&](std::size_t digits) {  // trailing zeros up to `digits` digits
      return int_part + "." + frac + std::string(digits > n ? digits - n : 0, '0');
    };
    short_ties += n <= 15;

    c.check(text);
    c.check("-" + text);
    c.check("+" + int_part + "." + frac);
    c.check("00" + text);
    c.check("-0" + padded(14));
    for (const std::size_t digits : {std::size_t{15}, std::size_t{17}, std::size_t{19}, std::size_t{24}})
      c.check(padded(digits));
    if (frac.empty()) c.check(int_part + ".0");
    // Exponent forms: all digits as an integer, and a point after the first digit.
    c.check(all + "E-" + std::to_string(frac.size()));
    c.check(all.substr(0, 1) + "." + all.substr(1) + "d+" + std::to_string(int_part.size() - 1));
    c.check("-0." + all + "+" + std::to_string(int_part.size()));
    // A hair above and below: one unit of the digit after the last (within 15 digits
    // when the tie leaves room), and one far out (the long form).
    for (const std::size_t extra : {std::size_t{1}, std::size_t{12}}) {
      const std::size_t frac_len = frac.size() + extra;
      const std::string unit_digits = all + std::string(extra - 1, '0') + "1";
      const std::string below = minus_one(all + std::string(extra, '0'));
      c.check(int_part + "." + unit_digits.substr(int_part.size()));
      std::string negative(1, '-');  // built by append: GCC 12 at -O3 warns falsely on "-" + string
      negative.append(below, 0, below.size() - frac_len).append(1, '.').append(below, below.size() - frac_len);
      c.check(negative);
    }
  }
  // Most ties reach the short conversion in their plain form.
  EXPECT_GT(short_ties, 50'000u);
}

TEST(DecimalToFloatSweep, OverflowBoundaries) {
  Checker c;
  for (double start : {0x1.fffffe0000001p+127, 0x1.fffffep+127, 0x1.ffffffp+127, DBL_MAX,
                       0x1p-149, 0x1p-150, 0x1p-126, DBL_MIN, 0x1p-1074}) {
    double lo = start;
    double hi = start;
    for (int k = 0; k < 200; ++k) {
      check_around(c, lo, kAllDigits);
      check_around(c, -hi, kAllDigits);
      lo = std::nextafter(lo, 0.0);
      hi = std::nextafter(hi, INFINITY);
    }
  }
}

// Long texts: many digits, leading zeros, a point anywhere, exponents that bring
// the value back into range.
TEST(DecimalToFloatSweep, LongTexts) {
  std::mt19937_64 rng(3);
  Checker c;
  for (int i = 0; i < 20'000; ++i) {
    const int lead = static_cast<int>(rng() % 400);
    const int n = 1 + static_cast<int>(rng() % 1200);
    const std::string all = std::string(static_cast<std::size_t>(lead), '0') + digits(rng, n);
    const auto point = rng() % (all.size() + 1);
    std::string body = all.substr(0, point);
    if (rng() % 4 != 0) body += '.';
    body.append(all, point);
    // Aim the exponent so that the value lands mostly near the float range.
    const long first_nonzero = static_cast<long>(body.find_first_not_of("0."));
    const long int_digits = static_cast<long>(body.find('.') == std::string::npos ? body.size()
                                                                                  : body.find('.'));
    const long target = static_cast<long>(rng() % 120) - 60;
    const long e = target - (int_digits - first_nonzero);
    std::string t = sign(rng);
    t += body;
    t += 'E';
    t += std::to_string(e);
    c.check(t);
  }
}

// All strings of up to `max_len` characters with digits from "05" that the number
// grammar generates: sign, mantissa, exponent, each in every spelling.
std::set<std::string> grammar_strings(std::size_t max_len) {
  std::vector<std::string> runs = {""};  // digit runs, shortest first
  for (std::size_t i = 0; runs[i].size() < max_len; ++i) {
    runs.push_back(runs[i] + "0");
    runs.push_back(runs[i] + "5");
  }
  std::vector<std::string> mantissas;
  for (const auto& a : runs) {
    for (const auto& b : runs) {
      if (!a.empty() && b.empty()) mantissas.push_back(a);
      if ((!a.empty() || !b.empty()) && a.size() + b.size() < max_len) {
        mantissas.push_back(a + "." + b);
      }
    }
  }
  std::vector<std::string> exponents = {""};
  for (const auto& d : runs) {
    if (d.empty() || d.size() + 1 > max_len) continue;
    for (const std::string sgn : {"", "+", "-"}) {
      for (const char* letter : {"e", "E", "d", "D"}) exponents.push_back(letter + sgn + d);
      if (!sgn.empty()) exponents.push_back(sgn + d);
    }
  }
  std::set<std::string> out;
  for (const char* sgn : {"", "+", "-"}) {
    for (const auto& m : mantissas) {
      for (const auto& e : exponents) {
        std::string t = sgn + m + e;
        if (t.size() <= max_len) out.insert(std::move(t));
      }
    }
  }
  return out;
}

// Every string of up to five characters over a small alphabet: those the grammar
// generates are converted like the reference, all others are refused.
TEST(DecimalToFloatSweep, ShortStringsExhaustive) {
  static const char kAlphabet[] = "05+-.eEDdx";
  const std::set<std::string> accepted = grammar_strings(5);
  Checker c;
  std::string s;
  std::size_t matched = 0;
  for (int len = 0; len <= 5; ++len) {
    std::size_t count = 1;
    for (int k = 0; k < len; ++k) count *= 10;
    for (std::size_t code = 0; code < count; ++code) {
      s.assign(static_cast<std::size_t>(len), ' ');
      std::size_t rest = code;
      for (int k = 0; k < len; ++k, rest /= 10) s[static_cast<std::size_t>(k)] = kAlphabet[rest % 10];
      if (accepted.count(s) != 0) {
        ++matched;
        c.check(s);
      } else {
        c.check(s, {ConvStatus::not_a_number, 0});
      }
    }
  }
  EXPECT_EQ(matched, accepted.size());
}

}  // namespace
