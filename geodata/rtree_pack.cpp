#include "geodata/rtree_pack.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

namespace plot {
namespace {

constexpr std::size_t kCell = 8 + 4 * 4;  // id and four float coordinates

// An unsigned key that sorts as the float does.
std::uint32_t order_key(float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return (u & 0x80000000u) ? ~u : u | 0x80000000u;
}

float middle(float a, float b) { return static_cast<float>((static_cast<double>(a) + b) / 2); }

// Sorts the positions order[from, to) by their box's middle in x or y; equal middles keep
// their order.
void sort_by(std::vector<std::uint64_t>& order, std::size_t from, std::size_t to,
             const std::vector<RtreeEntry>& boxes, bool by_x) {
  for (std::size_t k = from; k < to; ++k) {
    const auto i = static_cast<std::uint32_t>(order[k]);
    const RtreeEntry& b = boxes[i];
    const float c = by_x ? middle(b.minx, b.maxx) : middle(b.miny, b.maxy);
    order[k] = (std::uint64_t{order_key(c)} << 32) | i;
  }
  std::sort(order.begin() + static_cast<std::ptrdiff_t>(from), order.begin() + static_cast<std::ptrdiff_t>(to));
}

// The boxes' positions in tiles of `per`: by x into about sqrt(nodes) vertical slices,
// each slice by y, so that each run of `per` is a compact tile.
std::vector<std::uint32_t> tile_order(const std::vector<RtreeEntry>& boxes, std::size_t per) {
  const std::size_t n = boxes.size();
  assert(n < (std::uint64_t{1} << 32));
  const std::size_t nodes = (n + per - 1) / per;
  const std::size_t slice = per * static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(nodes))));
  std::vector<std::uint64_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  sort_by(order, 0, n, boxes, true);
  for (std::size_t s = 0; s < n; s += slice) sort_by(order, s, std::min(n, s + slice), boxes, false);
  std::vector<std::uint32_t> positions(n);
  for (std::size_t k = 0; k < n; ++k) positions[k] = static_cast<std::uint32_t>(order[k]);
  return positions;
}

void put_be(unsigned char* p, std::uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i, v >>= 8) p[i] = static_cast<unsigned char>(v & 0xff);
}

void put_float(unsigned char* p, float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  put_be(p, u, 4);
}

// Nodes at each level, the leaves first, up to the root's one.
std::vector<std::size_t> level_sizes(std::size_t entries, std::size_t per) {
  std::vector<std::size_t> sizes;
  std::size_t m = entries;
  do {
    m = std::max<std::size_t>(1, (m + per - 1) / per);
    sizes.push_back(m);
  } while (m > 1);
  return sizes;
}

}  // namespace

RtreeLinks pack_rtree(const std::vector<RtreeEntry>& entries, std::size_t node_size,
                      const std::function<void(std::int64_t, const unsigned char*)>& node) {
  const std::size_t per = (node_size - 4) / kCell;
  assert(per >= 2 && per <= 0xffff);
  const std::vector<std::size_t> sizes = level_sizes(entries.size(), per);
  RtreeLinks links;
  links.leaf.resize(entries.size());
  std::vector<unsigned char> blob(node_size);
  std::vector<RtreeEntry> level, up;  // the level above the entries' and the one being made
  std::int64_t next = 2;              // node 1 is the root, made last
  for (std::size_t depth = 0; depth < sizes.size(); ++depth) {
    const bool root = depth + 1 == sizes.size();
    const std::vector<RtreeEntry>& below = depth == 0 ? entries : level;
    const std::vector<std::uint32_t> order = tile_order(below, per);
    up.clear();
    for (std::size_t s = 0; s < order.size() || (root && s == 0); s += per) {
      const std::size_t e = std::min(order.size(), s + per);
      const std::int64_t number = root ? 1 : next++;
      std::fill(blob.begin(), blob.end(), 0);
      if (root) put_be(blob.data(), depth, 2);
      put_be(blob.data() + 2, e - s, 2);
      RtreeEntry box{number, INFINITY, -INFINITY, INFINITY, -INFINITY};
      for (std::size_t k = s; k < e; ++k) {
        const RtreeEntry& c = below[order[k]];
        unsigned char* cell = blob.data() + 4 + (k - s) * kCell;
        put_be(cell, static_cast<std::uint64_t>(c.id), 8);
        put_float(cell + 8, c.minx);
        put_float(cell + 12, c.maxx);
        put_float(cell + 16, c.miny);
        put_float(cell + 20, c.maxy);
        box.minx = std::min(box.minx, c.minx);
        box.maxx = std::max(box.maxx, c.maxx);
        box.miny = std::min(box.miny, c.miny);
        box.maxy = std::max(box.maxy, c.maxy);
        if (depth == 0) links.leaf[order[k]] = number;
        else links.parents.emplace_back(c.id, number);
      }
      node(number, blob.data());
      up.push_back(box);
    }
    level.swap(up);
  }
  std::sort(links.parents.begin(), links.parents.end());
  return links;
}

}  // namespace plot
