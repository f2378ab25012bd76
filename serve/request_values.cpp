/*
 * Each parser filters the text by length and characters first, then hands it to from_chars and
 * accepts only a conversion that used up the whole text.
 */
#include "serve/request_values.h"

#include <charconv>
#include <cmath>

namespace plot::serve {
namespace {

constexpr std::size_t kMaxNumber = 40;

bool digits_only(std::string_view t) { return t.find_first_not_of("0123456789") == std::string_view::npos; }

}  // namespace

std::optional<double> parse_real(std::string_view text) {
  if (text.empty() || text.size() > kMaxNumber) return std::nullopt;
  // from_chars takes no '+', blanks or hex, and neither does this; inf and nan are no
  // numbers here.
  if (text.find_first_not_of("0123456789.-eE") != std::string_view::npos) return std::nullopt;
  double v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The filter checks characters, not their order: "1.5-2" passes it, but from_chars stops at the
  // second '-', so end falls short. "1e999" comes back as out of range in ec.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<long> parse_whole_in(std::string_view text, long lo, long hi) {
  // Empty text needs its own test, since digits_only is true for it.
  if (text.empty() || text.size() > 10 || !digits_only(text)) return std::nullopt;
  long v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < lo || v > hi) return std::nullopt;
  return v;
}

}  // namespace plot::serve
