#pragma once
// Numbers in the tools' command lines and files, each kind read one way: whole numbers
// by from_chars, decimals by the programs' own scanner.
#include <charconv>
#include <optional>
#include <string_view>

namespace tools {

// The whole text as a number of type T in `base`: digits only (a minus sign for a
// signed T), nothing before or after them, within T's range; else nullopt.
template <typename T>
std::optional<T> parse_whole(std::string_view text, int base = 10) {
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The whole text as a single-precision number, read as the programs read theirs; else
// nullopt.
std::optional<float> parse_decimal(std::string_view text);

}  // namespace tools
