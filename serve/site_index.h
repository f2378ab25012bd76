#pragma once
// The sites of a map found by position: a grid of buckets over their extent, each
// holding the sites inside it, so that the sites of a tile and the site under the
// pointer are found without a walk over all of them.
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace plot::serve {

struct Rect {
  double x0, x1, y0, y1;  // x0 <= x1, y0 <= y1
};

class SiteIndex {
 public:
  // Indexes the sites (x[i], y[i]); the spans must outlive the index.
  SiteIndex(std::span<const float> x, std::span<const float> y);

  // Runs `found` for each site inside the rectangle (edges included), in site order
  // within each bucket.
  void each_in(const Rect& r, const std::function<void(std::uint32_t)>& found) const;
  // The sites inside the rectangle, in site order.
  std::vector<std::uint32_t> in(const Rect& r) const;
  // The site nearest (px, py) within rx across and ry up (distance measured in those
  // units), the later site on a tie; -1 when none lies that near.
  long nearest(double px, double py, double rx, double ry) const;

 private:
  int column(double v) const;
  int row(double v) const;

  std::span<const float> x_, y_;
  double x0_ = 0, y0_ = 0, cw_ = 1, ch_ = 1;  // the buckets' origin and size
  int cols_ = 1, rows_ = 1;
  std::vector<std::uint32_t> start_;  // bucket b holds order_[start_[b], start_[b + 1])
  std::vector<std::uint32_t> order_;
};

}  // namespace plot::serve
