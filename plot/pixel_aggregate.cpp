/*
 * Reduces the sites that fall on one pixel to a single class and value, either for one pixel alone
 * or for a whole raster. Both forms gather counts and running results through add, then hand them
 * to one shared function, so they follow the same rule. At least one site must be added to a pixel
 * before it is asked what it shows.
 */
#include "plot/pixel_aggregate.h"

#include <algorithm>
#include <cassert>

namespace plot {
namespace {

// What a pixel of these counts shows: the aggregate of its values, else asterisks or the
// marker. `mean`: the sum of the values; `pick`: their least or greatest.
PixelShown shown_of(Aggregate a, std::uint32_t values, bool stars, double sum, float pick) {
  // Returning here also keeps the mean from dividing by zero.
  if (values == 0) return {stars ? SiteClass::stars : SiteClass::no_level, 0.0f};
  // Summed in double and narrowed once: 1, 2 and 6 give 3.
  if (a == Aggregate::mean) return {SiteClass::value, static_cast<float>(sum / values)};
  return {SiteClass::value, pick};
}

}  // namespace

const char* aggregate_name(Aggregate a) {
  switch (a) {
    case Aggregate::mean: return "mean";
    case Aggregate::min: return "min";
    case Aggregate::max: return "max";
  }
  return "";
}

std::string aggregate_note(Aggregate a) {
  switch (a) {
    case Aggregate::mean: return "a pixel of several sites: their mean";
    case Aggregate::min: return "a pixel of several sites: their least value";
    case Aggregate::max: return "a pixel of several sites: their greatest value";
  }
  return "";
}

void PixelSites::add(SiteClass c, float v) {
  ++sites;
  if (c == SiteClass::stars) stars = true;
  // Other classes count as sites but leave the mean and the extremes alone.
  if (c != SiteClass::value) return;
  ++values;
  sum += v;
  lo = std::min(lo, v);
  hi = std::max(hi, v);
}

PixelShown PixelSites::shown(Aggregate a) const {
  assert(sites > 0);
  return shown_of(a, values, stars, sum, a == Aggregate::min ? lo : hi);
}

PixelAccumulator::PixelAccumulator(Aggregate a, int w, int h) : a_(a) {
  assert(w >= 0 && h >= 0);
  // Widened before multiplying, since w * h could overflow an int.
  const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  sites_.assign(n, 0);
  values_.assign(n, 0);
  stars_.assign(n, 0);
  // Only the vector that the aggregate needs is filled; the other stays empty and must not be
  // indexed, hence the choices by a_ in add and shown.
  if (a == Aggregate::mean) sum_.assign(n, 0.0);
  else pick_.assign(n, a == Aggregate::min ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity());
}

void PixelAccumulator::add(std::size_t p, SiteClass c, float v) {
  ++sites_[p];
  if (c == SiteClass::stars) stars_[p] = 1;
  if (c != SiteClass::value) return;
  ++values_[p];
  switch (a_) {
    case Aggregate::mean: sum_[p] += v; break;
    case Aggregate::min: pick_[p] = std::min(pick_[p], v); break;
    case Aggregate::max: pick_[p] = std::max(pick_[p], v); break;
  }
}

PixelShown PixelAccumulator::shown(std::size_t p) const {
  assert(sites_[p] > 0);
  return shown_of(a_, values_[p], stars_[p] != 0, a_ == Aggregate::mean ? sum_[p] : 0.0, a_ == Aggregate::mean ? 0.0f : pick_[p]);
}

}  // namespace plot
