#include "plot/repeated_sites.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdint>
#include <memory>
#include <vector>

#include "io/platform.h"

namespace plot {
namespace {

// A position as one key: the bits of x and y (a zero of either sign as +0).
std::uint64_t key(float x, float y) {
  return static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(x + 0.0f)) << 32 |
         std::bit_cast<std::uint32_t>(y + 0.0f);
}

}  // namespace

std::size_t repeated_sites(std::span<const float> x, std::span<const float> y) {
  assert(x.size() == y.size() && "coordinates in pairs");
  if (x.size() < 2) return 0;
  // The keys grouped by a hash into about one slot per site (a counting sort), so that
  // equal keys share a slot; each slot, a key or two on average, is then sorted and its
  // runs of equal keys counted. Two passes over the sites, whatever their bits, and no
  // copy of the keys beside the grouped ones.
  const int bits = static_cast<int>(std::bit_width(x.size() - 1));
  auto slot = [bits](std::uint64_t k) { return static_cast<std::size_t>((k * 0x9E3779B97F4A7C15ull) >> (64 - bits)); };
  auto placed = [&](std::size_t i) { return x[i] == x[i] && y[i] == y[i]; };  // NaN: no position
  const std::size_t slots = std::size_t{1} << bits;
  std::vector<std::uint32_t> start(slots + 1, 0);
  std::size_t keys = 0;
  for (std::size_t i = 0; i < x.size(); ++i)
    if (placed(i)) ++start[slot(key(x[i], y[i])) + 1], ++keys;
  if (keys < 2) return 0;
  for (std::size_t s = 1; s <= slots; ++s) start[s] += start[s - 1];
  const std::unique_ptr<std::uint64_t[]> grouped(new std::uint64_t[keys]);  // each entry written below
  for (std::size_t i = 0; i < x.size(); ++i)
    if (placed(i)) {
      const std::uint64_t k = key(x[i], y[i]);
      grouped[--start[slot(k) + 1]] = k;  // start[s + 1] ends as slot s's first
    }
  std::size_t n = 0;
  for (std::size_t s = 0; s < slots; ++s) {
    std::uint64_t* const from = grouped.get() + start[s + 1];
    std::uint64_t* const to = grouped.get() + (s + 1 < slots ? start[s + 2] : keys);
    if (to - from < 2) continue;
    std::sort(from, to);
    for (const std::uint64_t* it = from + 1; it != to; ++it) n += *it == *(it - 1);
  }
  return n;
}

void warn(const std::string& file, const std::string& what) {
  io::platform().write_stderr("gst-plot: " + file + ": warning: " + what + "\n");
}

std::string repeated_text(std::size_t n) {
  return std::to_string(n) + (n == 1 ? " line repeats" : " lines repeat") + " the position of an earlier line";
}

}  // namespace plot
