#pragma once
// Text as a JSON string, for the tools' machine-readable outputs.
#include <string>
#include <string_view>

namespace tools {

// The text in quotes, with quotes, backslashes and control characters escaped.
std::string json_string(std::string_view text);

}  // namespace tools
