#include "io/decimal_to_float.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <system_error>

namespace io {
namespace decimal {
namespace {

// Significant digits kept for the slow path. Every midpoint between two adjacent
// doubles has at most 767 significant digits, so keeping more than that and
// standing in a single nonzero digit for a nonzero remainder never changes
// which side of a midpoint the value lies on.
constexpr std::size_t kKeptDigits = 780;

// Explicit exponents are clamped here; any value this far out already over- or
// underflows whatever the mantissa, and the clamp keeps the sums in int64 range.
constexpr std::int64_t kExponentClamp = 1'000'000'000'000'000;

}  // namespace

Exponent scan_exponent(const char* const p, const char* const end) noexcept {
  const char* q = p;
  if (*q == 'E' || *q == 'e' || *q == 'D' || *q == 'd') ++q;
  bool negative = false;
  if (q != end && (*q == '+' || *q == '-')) {
    negative = *q == '-';
    ++q;
  }
  if (q == end || !is_digit(*q)) return {0, p};
  std::int64_t exponent = 0;
  while (q != end && is_digit(*q)) {
    if (exponent < kExponentClamp) exponent = exponent * 10 + (*q - '0');
    ++q;
  }
  return {negative ? -exponent : exponent, q};
}

// Normalises the digits to "<significant digits>e<exponent>" in a stack buffer and
// converts that. The digit at index i of the integer digits followed by the fraction
// digits has weight 10^(int_len - 1 - i + exponent).
ConvStatus convert_long_form(std::string_view int_digits, std::string_view frac_digits, std::int64_t exponent,
                             bool negative, float& out) noexcept {
  const auto int_len = static_cast<std::int64_t>(int_digits.size());
  auto digit_at = [&](std::int64_t i) noexcept {
    return i < int_len ? int_digits[static_cast<std::size_t>(i)]
                       : frac_digits[static_cast<std::size_t>(i - int_len)];
  };
  const std::int64_t total = int_len + static_cast<std::int64_t>(frac_digits.size());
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

}  // namespace decimal

ConvStatus decimal_to_float(std::string_view text, float& out) noexcept {
  const char* const end = text.data() + text.size();
  const char* stop = nullptr;
  float value = 0.0f;
  const ConvStatus status = scan_decimal(text.data(), end, stop, value);
  if (stop != end) return ConvStatus::not_a_number;
  if (status == ConvStatus::ok) out = value;
  return status;
}

}  // namespace io
