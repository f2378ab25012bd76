#pragma once
// fanlir's question: the cumulative curve against the class values GI, BALL, and the
// count interpolated at BALL that gives T.
#include "plot/curves.h"

namespace plot {

class PeriodCurves final : public Curves {
 public:
  using Curves::Curves;

  bool uses(std::string_view value) const override { return value != "GMIN" && value != "DI"; }
  double row_x(const CurveBlock& b, std::size_t j) const override { return b.GI[j]; }
  const char* class_axis() const override { return "class value GI"; }
  Range x_range(const CurveBlock& b) const override;
  std::vector<double> counts(const CurveBlock& b) const override;
  void draw(cairo_t* cr, const PlotArea& a, const CurveBlock& b, const std::optional<Label>& legend) const override;
  std::vector<std::vector<Point>> ink(const PlotArea& a, const CurveBlock& b) const override;
  std::vector<LegendLine> legend(const CurveBlock& b) const override;
};

}  // namespace plot
