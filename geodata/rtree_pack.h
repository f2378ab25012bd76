#pragma once
// A spatial index packed whole, in the tables of SQLite's R-tree module: entries sorted
// into tiles (by x into vertical slices, by y within each), each full node written once,
// the levels above built the same way from the nodes' boxes. Inserting a million points
// one by one rewrites a node at each insert; packed, each node is written once.
//
// A node is one blob of the module's layout: a 2-byte depth (the root's: its height), a
// 2-byte cell count, then cells of an 8-byte id (an entry's row id, or a child's node
// number) and the box as four 4-byte floats, minx, maxx, miny, maxy; all big-endian,
// zero-filled to the table's node size. The root is node 1.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace plot {

struct RtreeEntry {
  std::int64_t id;
  float minx, maxx, miny, maxy;
};

// What the module's tables hold besides the nodes: each node's parent (every node but
// the root), and each entry's leaf.
struct RtreeLinks {
  std::vector<std::pair<std::int64_t, std::int64_t>> parents;  // node, its parent; by node
  std::vector<std::int64_t> leaf;                               // of entries[i]
};

// Packs the entries (ids distinct) into nodes of node_size bytes, as full as they go,
// handing each node to `node` (its number and its node_size bytes) as it is made.
RtreeLinks pack_rtree(const std::vector<RtreeEntry>& entries, std::size_t node_size,
                      const std::function<void(std::int64_t, const unsigned char*)>& node);

}  // namespace plot
