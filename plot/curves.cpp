/*
 * Computes a block's result line through its program's description, and picks the kind of curves
 * for a question.
 */
#include "plot/curves.h"

#include <cassert>

#include "drevok/description.h"
#include "fanlir/description.h"
#include "plot/level_curves.h"
#include "plot/period_curves.h"

namespace plot {

std::vector<float> Curves::compute(const tables::Block& b) const {
  float values[tables::kMaxColumns];
  // False means no result line, which callers see as an empty vector.
  if (!program().compute(b, q_.parameters, values, nullptr)) return {};
  return {values, values + program().columns.size()};
}

std::unique_ptr<Curves> make_curves(const CurveQuestion& q) {
  assert(q.program && "a question names its program");
  // Programs are told apart by address, so a question must point at the description() object
  // itself; a copy would match neither.
  if (q.program == &drevok::description()) return std::make_unique<LevelCurves>(q);
  assert(q.program == &fanlir::description() && "the tools know two programs");
  return std::make_unique<PeriodCurves>(q);
}

}  // namespace plot
