#pragma once
// drevok's question: the cumulative curve and the curves one square root below and
// above it, the threshold TMAX / PER, and where each curve falls to it (B, BL, BR).
#include "plot/curves.h"

namespace plot {

class LevelCurves final : public Curves {
 public:
  using Curves::Curves;

  bool uses(std::string_view value) const override { return value != "GI"; }
  double row_x(const CurveBlock& b, std::size_t j) const override;
  const char* class_axis() const override { return "class value (row j at GMIN + (j - 0.5) DI)"; }
  Range x_range(const CurveBlock& b) const override;
  std::vector<double> counts(const CurveBlock& b) const override;
  void draw(cairo_t* cr, const PlotArea& a, const CurveBlock& b, const std::optional<Label>& legend) const override;
  std::vector<std::vector<Point>> ink(const PlotArea& a, const CurveBlock& b) const override;
  std::vector<LegendLine> legend(const CurveBlock& b) const override;

  // The labels of the crossings B, BL and BR (those drawn), each placed beside its mark
  // where it crosses no curve, guide or mark, no other label and not the legend's box.
  // `cr` measures the text in the picture's font.
  std::vector<Label> crossing_labels(cairo_t* cr, const PlotArea& a, const CurveBlock& b,
                                     const std::optional<Label>& legend) const;

 private:
  // The threshold TMAX / PER.
  double threshold() const;
  // The radius of a crossing's dot.
  double mark_radius() const;
};

}  // namespace plot
