/*
 * Hands the text to the programs' decimal scanner; any status but ok gives nullopt, whatever v
 * holds.
 */
#include "tools/numbers.h"


#include "io/decimal_to_float.h"

namespace tools {

std::optional<float> parse_decimal(std::string_view text) {
  float v = 0.0f;
  if (io::decimal_to_float(text, v) != io::ConvStatus::ok) return std::nullopt;
  return v;
}

}  // namespace tools
