#include "python/decimal_coordinates.h"

#include <cassert>
#include <charconv>
#include <cmath>

namespace gstpy {

double decimal_double(float f) noexcept {
  if (!std::isfinite(f)) return f;
  char text[32];
  const auto [end, written] = std::to_chars(text, text + sizeof text, f);  // the shortest round trip
  assert(written == std::errc());
  double d = 0.0;
  [[maybe_unused]] const auto read = std::from_chars(text, end, d);
  assert(read.ec == std::errc() && read.ptr == end);
  // Rounded on to float32 it must be f again; a decimal whose double rounds the other way
  // (a double rounding, rare if ever) keeps f itself.
  return static_cast<float>(d) == f ? d : f;
}

std::vector<double> decimal_doubles(std::span<const float> v) {
  std::vector<double> out(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) out[i] = decimal_double(v[i]);
  return out;
}

}  // namespace gstpy
