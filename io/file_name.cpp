/*
 * Trims a name to the form an open uses, and compares names with only the letters A to Z folded.
 */
#include "io/file_name.h"

#include <algorithm>

namespace io {

std::string trim_file_name(std::string_view name) {
  // Leading blanks count towards the 260, because the cut comes before the trim.
  name = name.substr(0, std::min<std::size_t>(name.size(), 260));
  std::size_t first = name.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  std::size_t last = name.find_last_not_of(' ');
  std::string out(name.substr(first, last - first + 1));
  std::size_t point = out.rfind('.');
  std::size_t slash = out.rfind('/');
  // A point before the last slash belongs to a directory: "a .b/c" keeps its blank.
  if (point != std::string::npos && (slash == std::string::npos || point > slash)) {
    std::size_t blanks_from = point;
    while (blanks_from > 0 && out[blanks_from - 1] == ' ') --blanks_from;
    out.erase(blanks_from, point - blanks_from);
  }
  return out;
}

bool same_name(std::string_view a, std::string_view b) noexcept {
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  // Equal sizes are tested first, since std::equal reads as many characters of b as a has.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace io
