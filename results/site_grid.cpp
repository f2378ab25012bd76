#include "results/site_grid.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace results {
namespace {

constexpr double kTolerance = 1e-3;     // of a step: coordinates come rounded to 4 decimals
constexpr double kMaxCells = 16.0e6;
constexpr double kMinFill = 1.0 / 20.0;

// The axis of the distinct coordinates, with step 0 when there is only one; nothing
// when they are not whole multiples of their smallest distance apart.
std::optional<GridAxis> axis_of(std::span<const float> coords) {
  std::vector<float> v(coords.begin(), coords.end());
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
  GridAxis a{v.front(), 0.0, 1};
  if (v.size() == 1) return a;
  double step = HUGE_VAL;
  for (std::size_t i = 1; i < v.size(); ++i) step = std::min(step, static_cast<double>(v[i]) - v[i - 1]);
  for (std::size_t i = 1; i < v.size(); ++i) {
    double k = (static_cast<double>(v[i]) - v[i - 1]) / step;
    if (std::fabs(k - std::round(k)) > kTolerance) return std::nullopt;
  }
  a.step = step;
  double span = (static_cast<double>(v.back()) - v.front()) / step;
  if (span + 1 > kMaxCells) return std::nullopt;
  a.cells = static_cast<int>(std::lround(span)) + 1;
  return a;
}

}  // namespace

int GridAxis::index(double v) const {
  if (step == 0) return 0;
  return std::clamp(static_cast<int>(std::lround((v - first) / step)), 0, cells - 1);
}

std::optional<SiteGrid> regular_grid(std::span<const float> x, std::span<const float> y) {
  if (x.empty()) return std::nullopt;
  std::optional<GridAxis> gx = axis_of(x);
  if (!gx) return std::nullopt;
  std::optional<GridAxis> gy = axis_of(y);
  if (!gy) return std::nullopt;
  if (gx->step == 0 && gy->step == 0) return std::nullopt;  // one site: a point
  if (gx->step == 0) gx->step = gy->step;
  if (gy->step == 0) gy->step = gx->step;
  double cells = static_cast<double>(gx->cells) * gy->cells;
  if (cells > kMaxCells || static_cast<double>(x.size()) < cells * kMinFill) return std::nullopt;
  return SiteGrid{*gx, *gy};
}

namespace {

// v to four decimals where that is within the tolerance of it.
double snapped(double v, double tolerance) {
  const double s = std::round(v * 1e4) / 1e4;
  return std::fabs(s - v) <= tolerance ? s : v;
}

}  // namespace

GridAxis raster_axis(const GridAxis& a) { return {snapped(a.first, 1e-4), snapped(a.step, 1e-3 * a.step), a.cells}; }

}  // namespace results
