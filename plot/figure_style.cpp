/*
 * Settles a figure's font size and turns the --size text into a page in points, stored in the
 * caller's FigureStyle.
 */
#include "plot/figure_style.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "tools/failure.h"
#include "tools/numbers.h"

namespace plot {

// The floor is reached at a sixteenth of the reference area, 12 * (1/16)^0.25 = 6; a given font is
// not clamped.
double figure_font(const FigureStyle& f, double width, double height, double ref_w, double ref_h) {
  if (f.font > 0) return f.font;
  // A fourth root of the area's ratio: a page of half the default's width and height
  // keeps 10-point text, as a paper's figure wants.
  return std::clamp(12 * std::pow(width * height / (ref_w * ref_h), 0.25), 6.0, 12.0);
}

void parse_figure_size(const std::string& text, FigureStyle& style, const std::string& see_help) {
  const std::size_t x = text.find('x');
  auto bad = [&] { tools::fail("--size takes WIDTHxHEIGHT with a unit (cm, mm, in, pt), as 17x12cm, not '" + text + "'" + see_help); };
  if (x == std::string::npos) bad();
  std::string h = text.substr(x + 1);
  double per_unit = 1;  // points per unit
  // The unit after the height serves both sides: 17x12cm has 28.35 points per cm, so about 481.9
  // by 340.2 points.
  for (auto [unit, points] : {std::pair{"cm", 72 / 2.54}, {"mm", 72 / 25.4}, {"in", 72.0}, {"pt", 1.0}})
    if (h.size() > 2 && h.ends_with(unit)) {
      per_unit = points;
      h.resize(h.size() - 2);
      break;
    }
  const std::optional<float> w = tools::parse_decimal(text.substr(0, x)), hv = tools::parse_decimal(h);
  if (!w || !hv) bad();
  style.width = static_cast<double>(*w) * per_unit;
  style.height = static_cast<double>(*hv) * per_unit;
  // The negated tests also reject NaN.
  if (!(style.width >= 72) || !(style.height >= 72) || style.width > 14400 || style.height > 14400)
    tools::fail("--size takes a figure from 1 in (2.54 cm) to 200 in a side, not '" + text + "'" + see_help);
  // Points and a missing unit share the factor 1, so the text has to tell them apart.
  style.physical = per_unit != 1 || text.ends_with("pt");
}

}  // namespace plot
