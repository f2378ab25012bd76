#include "plot/colour_map.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace plot {
namespace {

// Entries 0, 16, 32, ..., 240 and 255 of the 256-entry viridis table (CC0, Smith, van der
// Walt and Firing); linear interpolation between them stays within 1/255 of the table.
constexpr Rgb kStops[] = {
    {0.267004, 0.004874, 0.329415}, {0.282327, 0.094955, 0.417331}, {0.278826, 0.175490, 0.483397},
    {0.258965, 0.251537, 0.524736}, {0.229739, 0.322361, 0.545706}, {0.199430, 0.387607, 0.554642},
    {0.172719, 0.448791, 0.557885}, {0.149039, 0.508051, 0.557250}, {0.127568, 0.566949, 0.550556},
    {0.120638, 0.625828, 0.533488}, {0.157851, 0.683765, 0.501686}, {0.246070, 0.738910, 0.452024},
    {0.369214, 0.788888, 0.382914}, {0.515992, 0.831158, 0.294279}, {0.678489, 0.863742, 0.189503},
    {0.845561, 0.887322, 0.099702}, {0.993248, 0.906157, 0.143936}};
constexpr double kStopIndex[] = {0, 16, 32, 48, 64, 80, 96, 112, 128, 144, 160, 176, 192, 208, 224, 240, 255};

}  // namespace

Rgb viridis(double t) {
  double x = std::clamp(std::isnan(t) ? 0.0 : t, 0.0, 1.0) * 255.0;
  std::size_t k = 0;
  while (k + 2 < std::size(kStopIndex) && x > kStopIndex[k + 1]) ++k;
  double f = (x - kStopIndex[k]) / (kStopIndex[k + 1] - kStopIndex[k]);
  const Rgb& a = kStops[k];
  const Rgb& b = kStops[k + 1];
  return {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f};
}

}  // namespace plot
