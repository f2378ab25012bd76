/*
 * Sorts sites into a grid of buckets once, then answers rectangle and nearest-site queries from
 * the buckets they touch. The constructor sizes the grid from the sites' extent and fills order_
 * with site numbers grouped by bucket, start_ marking where each group begins. Both queries go
 * through each_in, which reads the coordinates again through the caller's spans.
 */
#include "serve/site_index.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace plot::serve {
namespace {

constexpr double kSitesPerBucket = 2.0;
constexpr int kMaxBuckets = 4096;  // per axis

}  // namespace

SiteIndex::SiteIndex(std::span<const float> x, std::span<const float> y) : x_(x), y_(y) {
  assert(x.size() == y.size());
  const std::size_t n = x.size();
  if (n > 0) {
    auto [xl, xh] = std::minmax_element(x.begin(), x.end());
    auto [yl, yh] = std::minmax_element(y.begin(), y.end());
    x0_ = *xl, y0_ = *yl;
    const double w = static_cast<double>(*xh) - x0_, h = static_cast<double>(*yh) - y0_;
    // Square buckets where both axes have extent, about kSitesPerBucket sites in each.
    const double buckets = std::max(1.0, static_cast<double>(n) / kSitesPerBucket);
    if (w > 0 && h > 0) {
      // For 200 sites over 20 by 5, buckets is 100 and side is 1, which gives 20 columns and 5
      // rows.
      const double side = std::sqrt(w * h / buckets);
      cols_ = static_cast<int>(std::clamp(std::ceil(w / side), 1.0, double{kMaxBuckets}));
      rows_ = static_cast<int>(std::clamp(std::ceil(h / side), 1.0, double{kMaxBuckets}));
    } else if (w > 0) {
      cols_ = static_cast<int>(std::min(buckets, double{kMaxBuckets}));
    } else if (h > 0) {
      rows_ = static_cast<int>(std::min(buckets, double{kMaxBuckets}));
    }
    // An axis without extent keeps size 1, so that bucket_of never divides by zero.
    cw_ = w > 0 ? w / cols_ : 1;
    ch_ = h > 0 ? h / rows_ : 1;
  }
  const auto buckets = static_cast<std::size_t>(cols_) * static_cast<std::size_t>(rows_);
  start_.assign(buckets + 1, 0);
  std::vector<std::uint32_t> bucket(n);
  for (std::size_t i = 0; i < n; ++i) {
    bucket[i] = static_cast<std::uint32_t>(row(y[i]) * cols_ + column(x[i]));
    // Counted one slot ahead, so that the running sum turns counts into starts: counts 2, 0, 3
    // give 0, 2, 2, 5.
    ++start_[bucket[i] + 1];
  }
  for (std::size_t b = 1; b <= buckets; ++b) start_[b] += start_[b - 1];
  order_.resize(n);
  // The next free slot of each bucket; filling in rising i keeps a bucket's sites in site order.
  std::vector<std::uint32_t> next(start_.begin(), start_.end() - 1);
  for (std::size_t i = 0; i < n; ++i) order_[next[bucket[i]]++] = static_cast<std::uint32_t>(i);
}

namespace {

// The bucket of a coordinate from the first bucket's edge, clamped before it becomes an
// int, so that a coordinate far outside gives the edge bucket.
int bucket_of(double v, double origin, double size, int buckets) {
  // The clamp also brings in the largest coordinate, whose quotient is the bucket count itself: 20
  // of 20 becomes 19.
  return static_cast<int>(std::clamp(std::floor((v - origin) / size), 0.0, static_cast<double>(buckets - 1)));
}

}  // namespace

int SiteIndex::column(double v) const { return bucket_of(v, x0_, cw_, cols_); }
int SiteIndex::row(double v) const { return bucket_of(v, y0_, ch_, rows_); }

void SiteIndex::each_in(const Rect& r, const std::function<void(std::uint32_t)>& found) const {
  // Written as negated comparisons so that a NaN edge also finds nothing.
  if (order_.empty() || !(r.x0 <= r.x1) || !(r.y0 <= r.y1)) return;
  const int c0 = column(r.x0), c1 = column(r.x1), r0 = row(r.y0), r1 = row(r.y1);
  for (int b = r0; b <= r1; ++b)
    for (int c = c0; c <= c1; ++c) {
      const auto k = static_cast<std::size_t>(b) * static_cast<std::size_t>(cols_) + static_cast<std::size_t>(c);
      for (std::uint32_t j = start_[k]; j < start_[k + 1]; ++j) {
        const std::uint32_t i = order_[j];
        // Edge buckets reach beyond the rectangle, so each site is still tested itself.
        if (x_[i] >= r.x0 && x_[i] <= r.x1 && y_[i] >= r.y0 && y_[i] <= r.y1) found(i);
      }
    }
}

std::vector<std::uint32_t> SiteIndex::in(const Rect& r) const {
  std::vector<std::uint32_t> sites;
  each_in(r, [&](std::uint32_t i) { sites.push_back(i); });
  std::sort(sites.begin(), sites.end());
  return sites;
}

long SiteIndex::nearest(double px, double py, double rx, double ry) const {
  assert(rx > 0 && ry > 0);
  long best = -1;
  double best_d = HUGE_VAL;
  each_in({px - rx, px + rx, py - ry, py + ry}, [&](std::uint32_t i) {
    const double dx = (x_[i] - px) / rx, dy = (y_[i] - py) / ry, d = dx * dx + dy * dy;
    // Sites come bucket by bucket, not in site order, so a tie has to compare numbers. A site in
    // the rectangle's corner counts too, with d up to 2.
    if (d < best_d || (d == best_d && static_cast<long>(i) > best)) best = i, best_d = d;
  });
  return best;
}

}  // namespace plot::serve
