#pragma once
// Conversion of one free-format value text to a single-precision number.
#include <string_view>

namespace io {

enum class ConvStatus {
  ok,
  not_a_number,     // the text is not a number of the accepted form (6103)
  double_overflow,  // magnitude beyond double precision (6102)
  float_overflow,   // nearest double exceeds 0x1.fffffe0000001p+127 in magnitude (6104)
};

// Accepted form: [+-] mantissa [exponent], mantissa = digits with at most one '.',
// at least one digit; exponent = [EeDd][+-]digits or [+-]digits (no letter).
// The text is converted to the nearest double, then to the nearest float (ties to even).
// Underflow gives a subnormal or a zero of the text's sign; "-0" gives negative zero.
// On a failure `out` is left unchanged. Never throws.
ConvStatus decimal_to_float(std::string_view text, float& out) noexcept;

// Converts the longest prefix of [p, end) that has the accepted form, as above, and sets
// `stop` to its end (to p, with not_a_number, when no prefix has the form). A scanner
// that finds a separator at `stop` has the value of the whole text in one pass.
ConvStatus scan_decimal(const char* p, const char* end, const char*& stop, float& out) noexcept;

}  // namespace io
