#pragma once
// The escaping that keeps any file name on one line of gst-batch's own files (the
// manifest, the status records, the index and the failure report).
#include <optional>
#include <string>
#include <string_view>

namespace batch {

// A file name on one line: backslash, tab, newline and carriage return as \\ \t \n \r.
std::string escape_field(std::string_view text);
// The inverse; nullopt for a backslash that starts none of the four.
std::optional<std::string> unescape_field(std::string_view text);

}  // namespace batch
