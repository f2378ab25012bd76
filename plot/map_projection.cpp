#include "plot/map_projection.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace plot {
namespace {

constexpr std::size_t kExactSide = 256;  // corners a side at most that PROJ places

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

// The sites whose places project, at those places: the rest counted outside.
MapData placed(const MapData& d, const std::vector<double>& x, const std::vector<double>& y,
               std::vector<std::uint32_t>* cell, const std::vector<std::uint32_t>& cells, long& outside) {
  MapData p = d;
  outside = 0;
  p.x.clear(), p.y.clear(), p.v.clear(), p.cls.clear(), p.lower.clear();
  p.unwritten_x.clear(), p.unwritten_y.clear();  // projected apart (plot/map_kinds.h)
  if (cell) cell->clear();
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (std::isnan(x[i])) {
      ++outside;
      continue;
    }
    p.x.push_back(static_cast<float>(x[i]));
    p.y.push_back(static_cast<float>(y[i]));
    p.v.push_back(d.v[i]);
    p.cls.push_back(d.cls[i]);
    if (!d.lower.empty()) p.lower.push_back(d.lower[i]);
    if (cell) cell->push_back(cells[i]);
  }
  return p;
}

// The corners of the grid's cells projected, (cells + 1) of x a row from the lowest y.
// Every k-th corner each way (and the last) goes through PROJ, at most about kExact of
// them; those between lie on the bilinear blend of their four, as a warper places the
// pixels between its exact points: a smooth projection bends less than a hundredth of
// a pixel over a few. NaN where a corner of the blend has no place.
void project_corners(const SiteGrid& g, const std::string& from, const std::string& to, std::vector<double>& x,
                     std::vector<double>& y) {
  const auto nx = static_cast<std::size_t>(g.x.cells) + 1, ny = static_cast<std::size_t>(g.y.cells) + 1;
  const std::size_t k = std::max<std::size_t>(1, (std::max(nx, ny) + kExactSide - 1) / kExactSide);
  std::vector<std::size_t> cols, rows;  // the exact ones
  for (std::size_t c = 0; c < nx; c += k) cols.push_back(c);
  if (cols.back() != nx - 1) cols.push_back(nx - 1);
  for (std::size_t r = 0; r < ny; r += k) rows.push_back(r);
  if (rows.back() != ny - 1) rows.push_back(ny - 1);
  const std::size_t ex = cols.size();
  std::vector<double> px, py;
  px.reserve(ex * rows.size());
  py.reserve(ex * rows.size());
  for (std::size_t r : rows)
    for (std::size_t c : cols) {
      px.push_back(g.x.first() + (static_cast<double>(c) - 0.5) * g.x.step());
      py.push_back(g.y.first() + (static_cast<double>(r) - 0.5) * g.y.step());
    }
  transform_points(from, to, px, py);
  x.assign(nx * ny, NAN);
  y.assign(nx * ny, NAN);
  for (std::size_t j = 0; j + 1 < rows.size(); ++j) {
    const std::size_t j1 = j + 1;
    for (std::size_t i = 0; i + 1 < cols.size(); ++i) {
      const std::size_t i1 = i + 1;
      const std::size_t q[4] = {j * ex + i, j * ex + i1, j1 * ex + i, j1 * ex + i1};
      for (std::size_t r = rows[j]; r <= rows[j1]; ++r)
        for (std::size_t c = cols[i]; c <= cols[i1]; ++c) {
          const double u = static_cast<double>(c - cols[i]) / static_cast<double>(cols[i1] - cols[i]);
          const double v = static_cast<double>(r - rows[j]) / static_cast<double>(rows[j1] - rows[j]);
          const double w[4] = {(1 - u) * (1 - v), u * (1 - v), (1 - u) * v, u * v};
          double bx = 0, by = 0;
          for (int n = 0; n < 4; ++n)
            if (w[n] != 0) bx += w[n] * px[q[n]], by += w[n] * py[q[n]];
          x[r * nx + c] = bx;
          y[r * nx + c] = by;
        }
    }
  }
}

// The sites of the grid by their cells: its corners projected in one batch, each site
// placed at the mean of its cell's corners, or outside when one of them has no place.
ProjectedSites project_cells(const MapData& d, const SiteGrid& g, const std::string& from, const std::string& to) {
  ProjectedSites p;
  p.grid = g;
  const auto nx = static_cast<std::size_t>(g.x.cells) + 1;
  project_corners(g, from, to, p.corner_x, p.corner_y);
  std::vector<double> x(d.x.size()), y(d.y.size());
  std::vector<std::uint32_t> cells(d.x.size());
  for (std::size_t i = 0; i < d.x.size(); ++i) {
    const auto row = static_cast<std::size_t>(g.y.index(d.y[i])), col = static_cast<std::size_t>(g.x.index(d.x[i]));
    cells[i] = static_cast<std::uint32_t>(row * (nx - 1) + col);
    const std::size_t c0 = row * nx + col, corner[4] = {c0, c0 + 1, c0 + nx + 1, c0 + nx};
    x[i] = y[i] = 0;
    for (std::size_t c : corner) x[i] += p.corner_x[c] / 4, y[i] += p.corner_y[c] / 4;  // NaN when one is
  }
  p.data = placed(d, x, y, &p.cell, cells, p.outside);
  if (const auto b = bounds(p.corner_x, p.corner_y)) p.xr = (*b)[0], p.yr = (*b)[1];
  return p;
}

constexpr int kSplits = 16;  // halvings of a segment at most
// A segment whose projected chord is this many tolerances long or less stays as it is:
// a dense line's (a detailed coast's) segments, where bending by a tolerance would take
// a curve tighter than the projection's own.
constexpr double kShortChord = 4;

// A point a segment gains in the projection: at t (0 to 1) of the segment from vertex
// `segment` to the next.
struct Midpoint {
  std::size_t segment;
  double t, x, y;
};

// A piece of a segment still to be judged: its ends' fractions and projected places.
struct Piece {
  std::size_t segment;
  double t0, t1;
  std::array<double, 4> ends;  // x0, y0, x1, y1 in the projection
  int depth;
};

// Whether the piece must be halved about its projected midpoint (mx, my): the midpoint
// lies further than the tolerance from the chord or beyond its ends, or the piece runs
// into or out of the projection's domain.
bool split(const std::array<double, 4>& e, double mx, double my, double tolerance) {
  const bool a = std::isnan(e[0]), b = std::isnan(e[2]), m = std::isnan(mx);
  if (a || b || m) return !(a && b && m);
  const double dx = e[2] - e[0], dy = e[3] - e[1], len2 = dx * dx + dy * dy;
  const double rx = mx - e[0], ry = my - e[1];
  if (!(len2 > 0)) return rx * rx + ry * ry > tolerance * tolerance;
  const double u = (rx * dx + ry * dy) / len2, across = std::fabs(rx * dy - ry * dx) / std::sqrt(len2);
  return across > tolerance || u < 0 || u > 1;
}

// The points each segment of the lines (x, y in `from`; px, py projected) gains, by
// halving it in `from` while its projected chord strays from the line: sorted by
// segment and fraction. One batch through PROJ a round of halvings.
std::vector<Midpoint> midpoints(const std::vector<Polyline>& lines, const std::vector<double>& x, const std::vector<double>& y,
                                const std::vector<double>& px, const std::vector<double>& py, const std::string& from,
                                const std::string& to, double tolerance) {
  std::vector<Piece> pending;
  std::size_t k = 0;
  for (const Polyline& l : lines) {
    for (std::size_t i = k; i + 1 < k + l.size(); ++i)
      if (!(std::hypot(px[i + 1] - px[i], py[i + 1] - py[i]) <= kShortChord * tolerance))  // NaN ends too
        pending.push_back({i, 0, 1, {px[i], py[i], px[i + 1], py[i + 1]}, 0});
    k += l.size();
  }
  std::vector<Midpoint> out;
  std::vector<double> mx, my;
  while (!pending.empty()) {
    mx.clear(), my.clear();
    for (const Piece& p : pending) {
      const double t = (p.t0 + p.t1) / 2;
      mx.push_back(x[p.segment] + (x[p.segment + 1] - x[p.segment]) * t);
      my.push_back(y[p.segment] + (y[p.segment + 1] - y[p.segment]) * t);
    }
    transform_points(from, to, mx, my);
    std::vector<Piece> next;
    for (std::size_t i = 0; i < pending.size(); ++i) {
      const Piece& p = pending[i];
      const double t = (p.t0 + p.t1) / 2;
      out.push_back({p.segment, t, mx[i], my[i]});
      if (p.depth + 1 >= kSplits || !split(p.ends, mx[i], my[i], tolerance)) continue;
      next.push_back({p.segment, p.t0, t, {p.ends[0], p.ends[1], mx[i], my[i]}, p.depth + 1});
      next.push_back({p.segment, t, p.t1, {mx[i], my[i], p.ends[2], p.ends[3]}, p.depth + 1});
    }
    pending.swap(next);
  }
  std::sort(out.begin(), out.end(), [](const Midpoint& a, const Midpoint& b) {
    return a.segment != b.segment ? a.segment < b.segment : a.t < b.t;
  });
  return out;
}

}  // namespace

ProjectedSites project_sites(const MapData& d, MapStyle style, const std::string& from, const std::string& to) {
  if (style != MapStyle::points)
    if (std::optional<SiteGrid> grid = regular_grid(d.x, d.y)) return project_cells(d, *grid, from, to);
  ProjectedSites p;
  std::vector<double> x(d.x.begin(), d.x.end()), y(d.y.begin(), d.y.end());
  transform_points(from, to, x, y);
  p.data = placed(d, x, y, nullptr, {}, p.outside);
  if (const auto b = bounds(x, y)) p.xr = padded((*b)[0]), p.yr = padded((*b)[1]);
  return p;
}

std::vector<std::vector<Polyline>> project_each_line(const std::vector<Polyline>& lines, const std::string& from,
                                                     const std::string& to, double tolerance) {
  std::vector<double> x, y;
  for (const Polyline& l : lines)
    for (const auto& pt : l) x.push_back(pt[0]), y.push_back(pt[1]);
  std::vector<double> px = x, py = y;
  transform_points(from, to, px, py);
  const std::vector<Midpoint> mids = tolerance > 0 ? midpoints(lines, x, y, px, py, from, to, tolerance) : std::vector<Midpoint>{};
  std::vector<std::vector<Polyline>> out;
  std::size_t k = 0, m = 0;  // the vertex (and its segment to the next), the midpoint
  for (const Polyline& l : lines) {
    std::vector<Polyline>& parts = out.emplace_back();
    Polyline part;
    const auto add = [&](double qx, double qy) {
      if (!std::isnan(qx)) {
        part.push_back({qx, qy});
        return;
      }
      if (part.size() >= 2) parts.push_back(std::move(part));
      part.clear();
    };
    for (std::size_t i = 0; i < l.size(); ++i, ++k) {
      add(px[k], py[k]);
      for (; m < mids.size() && mids[m].segment == k; ++m) add(mids[m].x, mids[m].y);
    }
    if (part.size() >= 2) parts.push_back(std::move(part));
  }
  return out;
}

std::vector<Polyline> project_lines(const std::vector<Polyline>& lines, const std::string& from, const std::string& to,
                                    double tolerance) {
  std::vector<Polyline> out;
  for (std::vector<Polyline>& parts : project_each_line(lines, from, to, tolerance))
    for (Polyline& p : parts) out.push_back(std::move(p));
  return out;
}

}  // namespace plot
