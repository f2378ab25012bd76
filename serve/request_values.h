#pragma once
// The values a request carries in its query, read strictly: a value with anything more
// or less than the number it names is no value.
#include <optional>
#include <string>
#include <string_view>


namespace plot::serve {

// A finite decimal number, at most 40 characters: an optional '-', digits with an
// optional point, an optional exponent; nothing else.
std::optional<double> parse_real(std::string_view text);
// A whole number from lo to hi, at most 10 digits, no sign.
std::optional<long> parse_whole_in(std::string_view text, long lo, long hi);

}  // namespace plot::serve
