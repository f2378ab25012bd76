#pragma once
// Whether sites lie on a regular grid, so that a map fills each cell (a heat map) and an
// export makes a raster, instead of points. Decided on the coordinates' own decimal
// value: AF and AL are fields of 4 decimals, so a coordinate is a whole number of
// ten-thousandths, two coordinates are one when their fields are, and a step is a whole
// number of ten-thousandths. Export, map, serve and gstcalc all ask this one finder.
#include <cstdint>
#include <optional>
#include <span>

namespace results {

// The decimals of the result files' AF and AL fields (F8.4).
inline constexpr int kCoordinateDecimals = 4;

// A coordinate in whole units of its field's last decimal.
using CoordUnits = std::int64_t;

// v in units of 10^-decimals, rounded to the nearest: the field's own integer for the
// value read from it (a float of F8.4's range is within a third of a unit of its text);
// nothing for NaN, an infinity or a magnitude beyond what a double counts exactly.
std::optional<CoordUnits> coordinate_units(double v, int decimals = kCoordinateDecimals);

struct GridAxis {
  CoordUnits first_units;  // the lowest coordinate
  CoordUnits step_units;   // the cell size, at least 1
  int cells;               // from first to the highest coordinate
  int decimals = kCoordinateDecimals;

  double scale() const;                   // units per one: 10^decimals
  double centre(int k) const;             // the double nearest cell k's decimal centre
  double first() const { return centre(0); }
  double step() const { return static_cast<double>(step_units) / scale(); }
  int cell(CoordUnits u) const;           // the cell a coordinate lies in, clamped to the axis
  int index(double v) const;              // the cell of a coordinate read as a number
  GridAxis part(int from, int count) const;  // cells from .. from + count - 1 as an axis
};

struct SiteGrid {
  GridAxis x, y;
};

// The grid when the distinct coordinates of each axis are whole multiples of one step
// apart, the grid has at most 16 million cells, and at least one cell in 20 holds a
// site; otherwise nothing. An axis with one coordinate takes the other axis's step.
// x and y are the sites' coordinates in units (every site has a position).
std::optional<SiteGrid> regular_grid(std::span<const CoordUnits> x, std::span<const CoordUnits> y,
                                     int decimals = kCoordinateDecimals);

// The same for coordinates read as numbers, each taken as its units.
std::optional<SiteGrid> regular_grid(std::span<const float> x, std::span<const float> y,
                                     int decimals = kCoordinateDecimals);

}  // namespace results
