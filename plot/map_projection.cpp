#include "plot/map_projection.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace plot {
namespace {

// The bounds of the finite points, or nothing when there are none.
std::optional<std::array<Range, 2>> bounds(const std::vector<double>& x, const std::vector<double>& y) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  Range xr{inf, -inf}, yr{inf, -inf};
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (std::isnan(x[i])) continue;
    xr = {std::min(xr.lo, x[i]), std::max(xr.hi, x[i])};
    yr = {std::min(yr.lo, y[i]), std::max(yr.hi, y[i])};
  }
  if (!(xr.lo <= xr.hi)) return std::nullopt;
  return std::array<Range, 2>{xr, yr};
}

// A range grown by 5 % on each side, or by half a unit when it is one value.
Range padded(Range r) {
  const double pad = r.hi > r.lo ? (r.hi - r.lo) * 0.05 : 0.5;
  return {r.lo - pad, r.hi + pad};
}

// The sites whose places project, at those places: the rest counted unplaced.
MapData placed(const MapData& d, const std::vector<double>& x, const std::vector<double>& y,
               std::vector<std::uint32_t>* cell, const std::vector<std::uint32_t>& cells) {
  MapData p = d;
  p.x.clear(), p.y.clear(), p.v.clear(), p.cls.clear();
  if (cell) cell->clear();
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (std::isnan(x[i])) {
      ++p.unplaced;
      continue;
    }
    p.x.push_back(static_cast<float>(x[i]));
    p.y.push_back(static_cast<float>(y[i]));
    p.v.push_back(d.v[i]);
    p.cls.push_back(d.cls[i]);
    if (cell) cell->push_back(cells[i]);
  }
  return p;
}

}  // namespace

ProjectedSites project_sites(const MapData& d, MapStyle style, const std::string& from, const std::string& to) {
  ProjectedSites p;
  if (style != MapStyle::points) p.grid = regular_grid(d.x, d.y);
  std::vector<double> x(d.x.begin(), d.x.end()), y(d.y.begin(), d.y.end());
  std::vector<std::uint32_t> cells;
  if (p.grid) {
    const SiteGrid& g = *p.grid;
    const auto nx = static_cast<std::size_t>(g.x.cells) + 1, ny = static_cast<std::size_t>(g.y.cells) + 1;
    p.corner_x.resize(nx * ny);
    p.corner_y.resize(nx * ny);
    for (std::size_t r = 0; r < ny; ++r)
      for (std::size_t c = 0; c < nx; ++c) {
        p.corner_x[r * nx + c] = g.x.first() + (static_cast<double>(c) - 0.5) * g.x.step();
        p.corner_y[r * nx + c] = g.y.first() + (static_cast<double>(r) - 0.5) * g.y.step();
      }
    cells.resize(d.x.size());
    for (std::size_t i = 0; i < d.x.size(); ++i)
      cells[i] = static_cast<std::uint32_t>(g.y.index(d.y[i])) * static_cast<std::uint32_t>(g.x.cells) +
                 static_cast<std::uint32_t>(g.x.index(d.x[i]));
    // Corners and centres in one batch: one transformation made.
    x.insert(x.end(), p.corner_x.begin(), p.corner_x.end());
    y.insert(y.end(), p.corner_y.begin(), p.corner_y.end());
  }
  transform_points(from, to, x, y);
  const std::size_t n = d.x.size();
  if (p.grid) {
    std::copy(x.begin() + static_cast<std::ptrdiff_t>(n), x.end(), p.corner_x.begin());
    std::copy(y.begin() + static_cast<std::ptrdiff_t>(n), y.end(), p.corner_y.begin());
    x.resize(n), y.resize(n);
  }
  p.data = placed(d, x, y, p.grid ? &p.cell : nullptr, cells);
  if (const auto b = p.grid ? bounds(p.corner_x, p.corner_y) : bounds(x, y)) {
    p.xr = p.grid ? (*b)[0] : padded((*b)[0]);
    p.yr = p.grid ? (*b)[1] : padded((*b)[1]);
  }
  return p;
}

std::vector<Polyline> project_lines(const std::vector<Polyline>& lines, const std::string& from, const std::string& to) {
  std::vector<double> x, y;
  for (const Polyline& l : lines)
    for (const auto& pt : l) x.push_back(pt[0]), y.push_back(pt[1]);
  transform_points(from, to, x, y);
  std::vector<Polyline> out;
  std::size_t k = 0;
  for (const Polyline& l : lines) {
    Polyline part;
    for (std::size_t i = 0; i < l.size(); ++i, ++k) {
      if (!std::isnan(x[k])) {
        part.push_back({x[k], y[k]});
        continue;
      }
      if (part.size() >= 2) out.push_back(std::move(part));
      part.clear();
    }
    if (part.size() >= 2) out.push_back(std::move(part));
  }
  return out;
}

}  // namespace plot
