#include "plot/repeated_sites.h"

#include <array>
#include <bit>
#include <cassert>
#include <cstdint>
#include <vector>

#include "io/platform.h"

namespace plot {
namespace {

// A position as one key: the bits of x and y (a zero of either sign as +0).
std::uint64_t key(float x, float y) {
  return static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(x + 0.0f)) << 32 |
         std::bit_cast<std::uint32_t>(y + 0.0f);
}

// Sorts the keys by 16 bits at a time, least significant first; a pass whose digit is
// the same for every key is left out.
void radix_sort(std::vector<std::uint64_t>& keys) {
  std::vector<std::uint64_t> other(keys.size());
  for (int shift = 0; shift < 64; shift += 16) {
    std::vector<std::uint32_t> count(65537, 0);
    for (std::uint64_t k : keys) ++count[((k >> shift) & 0xffff) + 1];
    if (count[((keys.front() >> shift) & 0xffff) + 1] == keys.size()) continue;
    for (std::size_t d = 1; d < count.size(); ++d) count[d] += count[d - 1];
    for (std::uint64_t k : keys) other[count[(k >> shift) & 0xffff]++] = k;
    keys.swap(other);
  }
}

}  // namespace

std::size_t repeated_sites(std::span<const float> x, std::span<const float> y) {
  assert(x.size() == y.size() && "coordinates in pairs");
  if (x.size() < 2) return 0;
  std::vector<std::uint64_t> keys;
  keys.reserve(x.size());
  for (std::size_t i = 0; i < x.size(); ++i)
    if (x[i] == x[i] && y[i] == y[i]) keys.push_back(key(x[i], y[i]));  // NaN: no position
  if (keys.size() < 2) return 0;
  radix_sort(keys);
  std::size_t n = 0;
  for (std::size_t i = 1; i < keys.size(); ++i) n += keys[i] == keys[i - 1];
  return n;
}

void warn(const std::string& file, const std::string& what) {
  io::platform().write_stderr("gst-plot: " + file + ": warning: " + what + "\n");
}

std::string repeated_text(std::size_t n) {
  return std::to_string(n) + (n == 1 ? " line repeats" : " lines repeat") + " the position of an earlier line";
}

}  // namespace plot
