#pragma once
// File names as the layer hands them to the file system and compares them.
#include <string>
#include <string_view>

namespace io {

// The name an open uses: at most the first 260 characters, blanks removed at both
// ends and in front of the extension's point ("AB      .GST" -> "AB.GST"); other
// inner blanks stay ("A B.GST").
std::string trim_file_name(std::string_view name);

// Whether two names are equal when letter case is ignored.
bool same_name(std::string_view a, std::string_view b) noexcept;

}  // namespace io
