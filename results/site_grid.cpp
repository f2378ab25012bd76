/*
 * Finds the regular grid that pairs of x and y coordinates lie on, and maps coordinates to its
 * cells and back. Coordinates first become whole units of their last decimal, so that spacings and
 * remainders are exact integers. Each axis is worked out on its own, then the two are joined if
 * the grid is small and full enough.
 */
#include "results/site_grid.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <iterator>
#include <vector>

namespace results {
namespace {

constexpr double kMaxCells = 16.0e6;
constexpr double kMinFill = 1.0 / 20.0;
constexpr double kMaxUnits = 9007199254740992.0;  // 2^53: beyond it a double skips integers
constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};

double power_of_ten(int decimals) {
  assert(decimals >= 0 && decimals < static_cast<int>(std::size(kPowersOfTen)));
  return kPowersOfTen[decimals];
}

// The axis of the distinct coordinates, with step 0 when there is only one; nothing
// when they are not whole multiples of their smallest distance apart, or span more cells
// than a grid may have.
std::optional<GridAxis> axis_of(std::span<const CoordUnits> coords, int decimals) {
  std::vector<CoordUnits> v(coords.begin(), coords.end());
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
  GridAxis a{v.front(), 0, 1, decimals};
  if (v.size() == 1) return a;
  CoordUnits step = v[1] - v[0];
  for (std::size_t i = 2; i < v.size(); ++i) step = std::min(step, v[i] - v[i - 1]);
  // The smallest gap itself must divide the others; a finer common step is not tried: 0, 20, 50
  // has gaps 20 and 30, and 30 % 20 = 10 gives no axis.
  for (std::size_t i = 1; i < v.size(); ++i)
    if ((v[i] - v[i - 1]) % step != 0) return std::nullopt;
  const CoordUnits span = (v.back() - v.front()) / step;
  // Checked before the cast below, so that the cell count fits an int.
  if (static_cast<double>(span) + 1 > kMaxCells) return std::nullopt;
  a.step_units = step;
  a.cells = static_cast<int>(span) + 1;
  return a;
}

}  // namespace

std::optional<CoordUnits> coordinate_units(double v, int decimals) {
  // Rounding absorbs the binary error of the product: 0.29 with 2 decimals gives 28.999..., hence
  // 29 units.
  const double u = std::round(v * power_of_ten(decimals));
  if (!std::isfinite(u) || std::fabs(u) > kMaxUnits) return std::nullopt;
  return static_cast<CoordUnits>(u);
}

double GridAxis::scale() const { return power_of_ten(decimals); }

double GridAxis::centre(int k) const {
  return static_cast<double>(first_units + static_cast<CoordUnits>(k) * step_units) / scale();
}

int GridAxis::cell(CoordUnits u) const {
  if (step_units == 0) return 0;
  // Floor division, then the nearer of the two cells around u.
  const CoordUnits d = u - first_units;
  // Division truncates towards zero, so a negative remainder takes one off: d = -3 with step 10
  // gives k = -1, which the next line brings back to 0.
  CoordUnits k = d / step_units - (d % step_units < 0 ? 1 : 0);
  // A tie goes to the higher cell: d = 15 with step 10 gives 2.
  if (2 * (d - k * step_units) >= step_units) ++k;
  return static_cast<int>(std::clamp<CoordUnits>(k, 0, cells - 1));
}

int GridAxis::index(double v) const {
  const std::optional<CoordUnits> u = coordinate_units(v, decimals);
  // Without units, a positive value goes to the last cell, a negative one or NaN to the first.
  if (!u) return v > 0 ? cells - 1 : 0;
  return cell(*u);
}

GridAxis GridAxis::part(int from, int count) const {
  assert(from >= 0 && count >= 1 && from + count <= cells);
  return {first_units + static_cast<CoordUnits>(from) * step_units, step_units, count, decimals};
}

std::optional<SiteGrid> regular_grid(std::span<const CoordUnits> x, std::span<const CoordUnits> y, int decimals) {
  assert(x.size() == y.size());
  if (x.empty()) return std::nullopt;
  std::optional<GridAxis> gx = axis_of(x, decimals);
  if (!gx) return std::nullopt;
  std::optional<GridAxis> gy = axis_of(y, decimals);
  if (!gy) return std::nullopt;
  if (gx->step_units == 0 && gy->step_units == 0) return std::nullopt;  // one site: a point
  // A single row or column borrows the other axis's step, keeping its one cell.
  if (gx->step_units == 0) gx->step_units = gy->step_units;
  if (gy->step_units == 0) gy->step_units = gx->step_units;
  const double cells = static_cast<double>(gx->cells) * gy->cells;
  // Sites are counted with duplicates: 100 by 100 cells need at least 500.
  if (cells > kMaxCells || static_cast<double>(x.size()) < cells * kMinFill) return std::nullopt;
  return SiteGrid{*gx, *gy};
}

std::optional<SiteGrid> regular_grid(std::span<const float> x, std::span<const float> y, int decimals) {
  assert(x.size() == y.size());
  std::vector<CoordUnits> ux(x.size()), uy(y.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    const std::optional<CoordUnits> a = coordinate_units(x[i], decimals), b = coordinate_units(y[i], decimals);
    if (!a || !b) return std::nullopt;
    ux[i] = *a, uy[i] = *b;
  }
  return regular_grid(ux, uy, decimals);
}

}  // namespace results
