#include "io/decimal_to_float.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <system_error>

namespace io {
namespace {

// Largest double that still rounds to FLT_MAX without failing: FLT_MAX plus one
// unit in the last place of double precision. Anything above it fails.
constexpr double kFloatLimit = 0x1.fffffe0000001p+127;

// Powers of ten that are exact in double, for the exact-operand fast path.
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                             1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                             1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Significant digits kept for the slow path. Every midpoint between two adjacent
// doubles has at most 767 significant digits, so keeping more than that and
// standing in a single nonzero digit for a nonzero remainder never changes
// which side of a midpoint the value lies on.
constexpr std::size_t kKeptDigits = 780;

// Explicit exponents are clamped here; any value this far out already over- or
// underflows whatever the mantissa, and the clamp keeps the sums in int64 range.
constexpr std::int64_t kExponentClamp = 1'000'000'000'000'000;

inline bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// Signed zero or the float nearest to the (positive) double `d`, with the bound check.
inline ConvStatus finish(double d, bool negative, float& out) noexcept {
  if (d > kFloatLimit) return ConvStatus::float_overflow;
  const float f = static_cast<float>(d);
  out = negative ? -f : f;
  return ConvStatus::ok;
}

}  // namespace

ConvStatus decimal_to_float(std::string_view text, float& out) noexcept {
  const char* p = text.data();
  const char* const end = p + text.size();

  bool negative = false;
  if (p != end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }

  // Mantissa: integer digits, optional point, fraction digits. Alongside, the
  // leading significant digits are gathered into `w` for the fast path.
  std::uint64_t w = 0;
  int taken = 0;  // significant digits in w (leading zeros not counted)
  const char* const int_begin = p;
  while (p != end && is_digit(*p)) {
    const auto d = static_cast<unsigned>(*p - '0');
    if (w != 0 || d != 0) {
      if (taken < 19) w = w * 10 + d;
      ++taken;
    }
    ++p;
  }
  const char* const int_end = p;
  const char* frac_begin = p;
  const char* frac_end = p;
  if (p != end && *p == '.') {
    ++p;
    frac_begin = p;
    while (p != end && is_digit(*p)) {
      const auto d = static_cast<unsigned>(*p - '0');
      if (w != 0 || d != 0) {
        if (taken < 19) w = w * 10 + d;
        ++taken;
      }
      ++p;
    }
    frac_end = p;
  }
  if (int_begin == int_end && frac_begin == frac_end) return ConvStatus::not_a_number;

  // Exponent: a letter with an optional sign, or a sign alone; digits required.
  std::int64_t exponent = 0;
  if (p != end) {
    if (*p == 'E' || *p == 'e' || *p == 'D' || *p == 'd') {
      ++p;
    } else if (*p != '+' && *p != '-') {
      return ConvStatus::not_a_number;
    }
    bool exp_negative = false;
    if (p != end && (*p == '+' || *p == '-')) {
      exp_negative = *p == '-';
      ++p;
    }
    if (p == end || !is_digit(*p)) return ConvStatus::not_a_number;
    while (p != end && is_digit(*p)) {
      if (exponent < kExponentClamp) exponent = exponent * 10 + (*p - '0');
      ++p;
    }
    if (p != end) return ConvStatus::not_a_number;
    if (exp_negative) exponent = -exponent;
  }

  const auto int_len = static_cast<std::int64_t>(int_end - int_begin);
  const auto frac_len = static_cast<std::int64_t>(frac_end - frac_begin);

  if (w == 0) {  // all digits zero, whatever the exponent
    out = negative ? -0.0f : 0.0f;
    return ConvStatus::ok;
  }

  // Fast path: the digits fit a double exactly and so does the power of ten, so a
  // single multiplication or division gives the correctly rounded double.
  if (taken <= 19 && w <= (std::uint64_t{1} << 53)) {
    const std::int64_t e10 = exponent - frac_len;
    if (e10 >= -22 && e10 <= 22) {
      double d = static_cast<double>(w);
      d = e10 < 0 ? d / kPow10[-e10] : d * kPow10[e10];
      return finish(d, negative, out);
    }
  }

  // Slow path: normalise to "<significant digits>e<exponent>" in a stack buffer.
  // The mantissa digits are the integer digits followed by the fraction digits;
  // the digit at index i of that run has weight 10^(int_len - 1 - i + exponent).
  auto digit_at = [&](std::int64_t i) noexcept {
    return i < int_len ? int_begin[i] : frac_begin[i - int_len];
  };
  const std::int64_t total = int_len + frac_len;
  std::int64_t first = 0;
  while (digit_at(first) == '0') ++first;  // w != 0, so a nonzero digit exists
  std::int64_t last = total - 1;
  while (digit_at(last) == '0') --last;

  // The value lies in [10^(mag-1), 10^mag).
  const std::int64_t mag = int_len - first + exponent;
  if (mag > 309) return ConvStatus::double_overflow;  // >= 1e309 > DBL_MAX
  if (mag <= -50) {  // < 1e-50, far below half the smallest float subnormal (7e-46)
    out = negative ? -0.0f : 0.0f;
    return ConvStatus::ok;
  }

  char buf[kKeptDigits + 1 + 32];
  std::size_t n = 0;
  std::int64_t i = first;
  for (; i <= last && n < kKeptDigits; ++i) buf[n++] = digit_at(i);
  if (i <= last) buf[n++] = '1';  // digits beyond the kept ones: last is nonzero
  // Weight of the last written digit: mag - n.
  const std::int64_t e10 = mag - static_cast<std::int64_t>(n);
  buf[n++] = 'e';
  const auto [exp_end, exp_ec] = std::to_chars(buf + n, buf + sizeof buf, e10);
  if (exp_ec != std::errc{}) return ConvStatus::not_a_number;  // cannot happen: e10 is small

  double d = 0.0;
  const auto [parsed_end, ec] = std::from_chars(buf, exp_end, d);
  // Values below 1e-50 never get here, so out of range can only mean too large.
  if (ec == std::errc::result_out_of_range || std::isinf(d)) return ConvStatus::double_overflow;
  if (ec != std::errc{} || parsed_end != exp_end) return ConvStatus::not_a_number;
  return finish(d, negative, out);
}

}  // namespace io
