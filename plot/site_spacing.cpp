#include "plot/site_spacing.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <vector>

namespace plot {
namespace {

constexpr std::size_t kSample = 4096;
// Sites spread evenly lie a ring or two apart; a site this far from all others is left
// out of the median, so that an outlier costs no more than a bounded search.
constexpr long kMaxRings = 64;

// The sites bucketed into square cells of a grid over their bounding box.
class Buckets {
 public:
  Buckets(std::span<const double> x, std::span<const double> y) : x_(x), y_(y) {
    auto [xlo, xhi] = std::minmax_element(x.begin(), x.end());
    auto [ylo, yhi] = std::minmax_element(y.begin(), y.end());
    x0_ = *xlo;
    y0_ = *ylo;
    const double w = *xhi - x0_, h = *yhi - y0_;
    // About one site per cell where they spread evenly, over an area or along a line.
    const double n = static_cast<double>(x.size()), side = std::max(w, h);
    size_ = std::max(std::sqrt(std::max(w * h, side * side / n) / n), 1e-6);
    cols_ = static_cast<long>(w / size_) + 1;
    rows_ = static_cast<long>(h / size_) + 1;
    start_.assign(static_cast<std::size_t>(cols_ * rows_) + 1, 0);
    for (std::size_t i = 0; i < x.size(); ++i) ++start_[cell(i) + 1];
    for (std::size_t c = 1; c < start_.size(); ++c) start_[c] += start_[c - 1];
    order_.resize(x.size());
    std::vector<std::uint32_t> next(start_.begin(), start_.end() - 1);
    for (std::size_t i = 0; i < x.size(); ++i) order_[next[cell(i)]++] = static_cast<std::uint32_t>(i);
  }

  // The distance from site i to the nearest site at another position, or 0 when there
  // is none within kMaxRings rings of cells around its own; the rings stop where no
  // nearer site can lie further out.
  double nearest(std::size_t i) const {
    const long cx = col(x_[i]), cy = row(y_[i]);
    double best = HUGE_VAL;
    auto visit = [&](long gx, long gy) {
      if (gx < 0 || gy < 0 || gx >= cols_ || gy >= rows_) return;
      const auto c = static_cast<std::size_t>(gy * cols_ + gx);
      for (std::uint32_t k = start_[c]; k < start_[c + 1]; ++k) {
        const double d = std::hypot(x_[order_[k]] - x_[i], y_[order_[k]] - y_[i]);
        if (d > 0) best = std::min(best, d);
      }
    };
    for (long ring = 0; ring <= std::min(std::max(cols_, rows_), kMaxRings); ++ring) {
      if (best <= static_cast<double>(ring - 1) * size_) break;
      for (long gx = std::max(cx - ring, 0L); gx <= std::min(cx + ring, cols_ - 1); ++gx) {
        visit(gx, cy - ring);
        if (ring > 0) visit(gx, cy + ring);
      }
      for (long gy = std::max(cy - ring + 1, 0L); gy <= std::min(cy + ring - 1, rows_ - 1); ++gy) {
        visit(cx - ring, gy);
        visit(cx + ring, gy);
      }
    }
    return best == HUGE_VAL ? 0.0 : best;
  }

 private:
  long col(double v) const { return std::min(static_cast<long>((v - x0_) / size_), cols_ - 1); }
  long row(double v) const { return std::min(static_cast<long>((v - y0_) / size_), rows_ - 1); }
  std::size_t cell(std::size_t i) const { return static_cast<std::size_t>(row(y_[i]) * cols_ + col(x_[i])); }

  std::span<const double> x_, y_;
  double x0_ = 0, y0_ = 0, size_ = 1;
  long cols_ = 1, rows_ = 1;
  std::vector<std::uint32_t> start_, order_;
};

}  // namespace

double median_spacing(std::span<const double> x, std::span<const double> y) {
  assert(x.size() == y.size() && "coordinates in pairs");
  if (x.size() < 2) return 0.0;
  const Buckets buckets(x, y);
  const std::size_t step = std::max<std::size_t>(1, x.size() / kSample);
  std::vector<double> d;
  for (std::size_t i = 0; i < x.size(); i += step)
    if (double n = buckets.nearest(i); n > 0) d.push_back(n);
  if (d.empty()) return 0.0;
  auto mid = d.begin() + static_cast<std::ptrdiff_t>(d.size() / 2);
  std::nth_element(d.begin(), mid, d.end());
  return *mid;
}

}  // namespace plot
