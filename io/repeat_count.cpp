#include "io/repeat_count.h"

namespace io {

// The checks run in this order:
//   1. nothing, or only a sign, before the asterisk      -> below_one
//   2. anything but [+-]digits (a base-prefixed count
//      such as 16#1F included)                           -> not_integer
//   3. value outside the 32-bit signed range             -> too_large
//      (so "-99999999999" is too_large, not below_one)
//   4. value 0 or negative                                -> below_one
CountStatus parse_repeat_count(std::string_view text, std::int32_t& out) noexcept {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i == text.size()) return CountStatus::below_one;

  // Magnitude, saturated just above 2^31 so that any digit count works.
  constexpr std::uint64_t kSaturate = std::uint64_t{1} << 32;
  std::uint64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return CountStatus::not_integer;
    if (magnitude < kSaturate) magnitude = magnitude * 10 + static_cast<unsigned>(c - '0');
  }

  const std::uint64_t limit = negative ? std::uint64_t{1} << 31 : (std::uint64_t{1} << 31) - 1;
  if (magnitude > limit) return CountStatus::too_large;
  if (negative || magnitude == 0) return CountStatus::below_one;
  out = static_cast<std::int32_t>(magnitude);
  return CountStatus::ok;
}

}  // namespace io
