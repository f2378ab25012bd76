#pragma once
// How closely sites lie on a picture: the distance from a site to its nearest neighbour,
// typical over the sites, which sizes the dots of a map so that they seldom overlap.
#include <span>

namespace plot {

// The median, over up to 4096 sites spread through the list, of the distance from a
// site to the nearest other site at a different position; 0 when all sites share one
// position. x and y are in picture units and have the same length.
double median_spacing(std::span<const double> x, std::span<const double> y);

}  // namespace plot
