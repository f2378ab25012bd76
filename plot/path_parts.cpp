/*
 * Splits paths purely as text, at the last '/' and then the last dot of the name.
 */
#include "plot/path_parts.h"

#include <algorithm>
#include <cctype>

namespace plot {

std::string base_name(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string stem(const std::string& path) {
  std::string base = base_name(path);
  std::size_t dot = base.rfind('.');
  // A name whose only dot leads stays whole: ".png" is its own stem, yet its lower_extension is
  // "png".
  return dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
}

std::string lower_extension(const std::string& path) {
  std::string base = base_name(path);
  std::size_t dot = base.rfind('.');
  std::string ext = dot == std::string::npos ? "" : base.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

}  // namespace plot
