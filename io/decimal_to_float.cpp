#include "io/decimal_to_float.h"

#include <bit>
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

// Rounded reciprocals of the powers of ten. w * kInvPow10[k] lies within 2.5 units in
// the last place of the correctly rounded w / 10^k, which is enough to round it to
// the right float unless it lies next to the midpoint between two floats.
constexpr double kInvPow10[] = {1e-0,  1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,
                                1e-8,  1e-9,  1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15,
                                1e-16, 1e-17, 1e-18, 1e-19, 1e-20, 1e-21, 1e-22};

// Whether a normal double lies within 8 units in its last place of a value halfway
// between two floats: its 29 low mantissa bits, which float rounding drops, are
// then close to 1 followed by 28 zeros. Near such a point a division decides.
inline bool near_float_midpoint(double q) noexcept {
  constexpr std::uint64_t kDropped = (std::uint64_t{1} << 29) - 1;
  constexpr std::uint64_t kHalf = std::uint64_t{1} << 28;
  const std::uint64_t low = std::bit_cast<std::uint64_t>(q) & kDropped;
  return low - (kHalf - 8) <= 16;
}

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
  const char* const end = text.data() + text.size();
  const char* stop = nullptr;
  float value = 0.0f;
  const ConvStatus status = scan_decimal(text.data(), end, stop, value);
  if (stop != end) return ConvStatus::not_a_number;
  if (status == ConvStatus::ok) out = value;
  return status;
}

ConvStatus scan_decimal(const char* p, const char* const end, const char*& stop, float& out) noexcept {
  stop = p;
  bool negative = false;
  if (p != end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }

  // Mantissa: integer digits, optional point, fraction digits. Alongside, the digits
  // are gathered into `w` for the fast path; with at most 19 digits in all (leading
  // zeros included) w holds them exactly.
  std::uint64_t w = 0;
  const char* const int_begin = p;
  while (p != end && is_digit(*p)) w = w * 10 + static_cast<unsigned>(*p++ - '0');
  const char* const int_end = p;
  const char* frac_begin = p;
  const char* frac_end = p;
  if (p != end && *p == '.') {
    ++p;
    frac_begin = p;
    while (p != end && is_digit(*p)) w = w * 10 + static_cast<unsigned>(*p++ - '0');
    frac_end = p;
  }
  if (int_begin == int_end && frac_begin == frac_end) return ConvStatus::not_a_number;
  stop = p;

  // Exponent: a letter with an optional sign, or a sign alone; digits required. Without
  // its digits the exponent is not part of the number, which then ends in front of it.
  std::int64_t exponent = 0;
  if (p != end && (*p == 'E' || *p == 'e' || *p == 'D' || *p == 'd' || *p == '+' || *p == '-')) {
    const char* q = p;
    if (*q == 'E' || *q == 'e' || *q == 'D' || *q == 'd') ++q;
    bool exp_negative = false;
    if (q != end && (*q == '+' || *q == '-')) {
      exp_negative = *q == '-';
      ++q;
    }
    if (q != end && is_digit(*q)) {
      while (q != end && is_digit(*q)) {
        if (exponent < kExponentClamp) exponent = exponent * 10 + (*q - '0');
        ++q;
      }
      if (exp_negative) exponent = -exponent;
      stop = q;
    }
  }

  const auto int_len = static_cast<std::int64_t>(int_end - int_begin);
  const auto frac_len = static_cast<std::int64_t>(frac_end - frac_begin);

  // Fast path: the digits fit a double exactly and so does the power of ten, so a
  // single multiplication or division gives the correctly rounded double.
  if (int_len + frac_len <= 19) {
    if (w == 0) {  // all digits zero, whatever the exponent
      out = negative ? -0.0f : 0.0f;
      return ConvStatus::ok;
    }
    const std::int64_t e10 = exponent - frac_len;
    if (w <= (std::uint64_t{1} << 53) && e10 >= -22 && e10 <= 22) {
      const double d = static_cast<double>(w);
      if (e10 >= 0) return finish(d * kPow10[e10], negative, out);
      const double q = d * kInvPow10[-e10];
      if (!near_float_midpoint(q)) return finish(q, negative, out);
      return finish(d / kPow10[-e10], negative, out);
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
  while (first < total && digit_at(first) == '0') ++first;
  if (first == total) {  // all digits zero, whatever the exponent
    out = negative ? -0.0f : 0.0f;
    return ConvStatus::ok;
  }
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
