#pragma once
// A block's curves as one program's question shows them: the program's computation on
// the block, the class axis, the marks and the legend. Each program has its kind of
// curves (level_curves.h, period_curves.h); the plot around them is the same.
#include <cairo.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plot/axes.h"
#include "plot/curve_block.h"
#include "plot/curve_marks.h"
#include "tables/block.h"

namespace plot {

class Curves {
 public:
  explicit Curves(const CurveQuestion& q) : q_(q) {}
  virtual ~Curves() = default;
  Curves(const Curves&) = delete;
  Curves& operator=(const Curves&) = delete;

  const CurveQuestion& question() const noexcept { return q_; }
  const tables::Description& program() const noexcept { return *q_.program; }
  float parameter(std::size_t i) const noexcept { return q_.parameters[i]; }
  // The font size of the picture's text, in points.
  double font() const noexcept { return font_; }
  void set_font(double f) noexcept { font_ = f; }
  // How large the marks and lines are against those of the default page (1).
  double marks() const noexcept { return marks_; }
  void set_marks(double m) noexcept { marks_ = m; }

  // The values of the result line the program writes for the block (empty: none), as
  // it computes them through its description; a fault is raised as in the program.
  std::vector<float> compute(const tables::Block& b) const;
  // Whether the computation uses the block's value of that name: GMIN, DI or GI (AF,
  // AL and CUMG it always uses).
  virtual bool uses(std::string_view value) const = 0;
  // Row j's position on the class axis, and the axis's label.
  virtual double row_x(const CurveBlock& b, std::size_t j) const = 0;
  virtual const char* class_axis() const = 0;
  // The class values and the counts the picture must show: the rows' and the marks'.
  virtual Range x_range(const CurveBlock& b) const = 0;
  virtual std::vector<double> counts(const CurveBlock& b) const = 0;
  // Draws the curves and their marks, their labels clear of the legend's box if any;
  // the plot area clips them.
  virtual void draw(cairo_t* cr, const PlotArea& a, const CurveBlock& b, const std::optional<Label>& legend) const = 0;
  // What draw draws apart from its texts, as paths on the picture: the curves, the guides
  // and the marks' dots (as their boxes), for texts to keep clear of.
  virtual std::vector<std::vector<Point>> ink(const PlotArea& a, const CurveBlock& b) const = 0;
  // The legend of what draw drew.
  virtual std::vector<LegendLine> legend(const CurveBlock& b) const = 0;

 private:
  CurveQuestion q_;
  double font_ = 12, marks_ = 1;
};

// The curves of the question's program.
std::unique_ptr<Curves> make_curves(const CurveQuestion& q);

}  // namespace plot
