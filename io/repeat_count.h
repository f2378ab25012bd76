#pragma once
// The repeat count r of a free-format "r*c" or "r*" item.
#include <cstdint>
#include <string_view>

namespace io {

enum class CountStatus {
  ok,
  below_one,    // zero, negative, empty or a lone sign (6502)
  not_integer,  // anything but an optionally signed run of decimal digits (6101)
  too_large,    // outside the 32-bit signed range (6100)
};

// Parses the text in front of an asterisk as a repeat count from 1 to 2147483647.
// On a failure `out` is left unchanged. Never throws.
CountStatus parse_repeat_count(std::string_view text, std::int32_t& out) noexcept;

}  // namespace io
