#include "drevok/threshold_search.h"

#include <cassert>

#include "io/checked_math.h"

namespace drevok {

using io::div;
using io::sqrt;
using io::store;

Levels BPER(const tables::Block& block, float TMAX, float PER) {
  const std::span<const float> CUMG = block.CUMG;
  assert(block.N >= 1 && CUMG.size() == static_cast<std::size_t>(block.N));
  const float SML = 1.0E-6f;
  const double q = div(TMAX, PER);
  const float CHPR = store(q);
  Levels r{kNoLevel, kNoLevel, kNoLevel};

  const double c1 = CUMG[0] - q;
  const float C1 = store(c1);
  r.B_searched = c1 > SML;
  if (r.B_searched) r.B = CTOB(block.GMIN, block.DI, CUMG, CHPR, SML, 0);

  const double r1 = sqrt(CUMG[0]);  // taken whatever the first test decided
  const float DC1 = store(r1);

  double c2 = C1 - r1;
  io::check_storable(c2);
  r.BL_searched = c2 > SML;
  if (r.BL_searched) r.BL = CTOB(block.GMIN, block.DI, CUMG, CHPR, SML, -1);

  c2 = static_cast<double>(DC1) + C1;
  io::check_storable(c2);
  r.BR_searched = c2 > SML;
  if (r.BR_searched) r.BR = CTOB(block.GMIN, block.DI, CUMG, CHPR, SML, +1);
  return r;
}

float CTOB(float GMIN, float DI, std::span<const float> CUMG, float CHPR, float SML, int K) {
  assert(!CUMG.empty());
  const int N = static_cast<int>(CUMG.size());
  // The root of CUMG(I) in a pass is the root of CUMG(I+1) in the pass before, which
  // met any fault of that operand already: it is kept rather than taken again. The
  // first pass takes it where the statement does.
  double root_lower = 0.0;
  for (int I = 1; I <= N - 1; ++I) {
    const double lower = CUMG[static_cast<std::size_t>(I - 1)];  // CUMG(I)
    const double upper = CUMG[static_cast<std::size_t>(I)];      // CUMG(I+1)
    const float GI = store((I + 0.5) * DI + GMIN);
    const double root_upper = sqrt(upper);
    const double t = root_upper * K + upper;
    float A1 = store(t);
    const float A2 = store(t - CHPR);
    if (I == 1) root_lower = sqrt(lower);
    A1 = store((A1 - lower) - K * root_lower);
    if (A2 <= SML) return store(GI - div(DI * static_cast<double>(A2), A1));
    root_lower = root_upper;
  }
  return store((N - 0.5) * DI + GMIN);
}

}  // namespace drevok
