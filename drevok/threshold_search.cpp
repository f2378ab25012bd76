#include "drevok/threshold_search.h"

#include <bit>
#include <cassert>
#include <cmath>
#include <cstdint>

#include "io/checked_math.h"

namespace drevok {

using io::div;
using io::sqrt;
using io::store;

namespace {

// Counts and thresholds up to this size keep every curve value of a search, and its
// differences, far inside single precision.
constexpr float kTameLimit = 1.0E37f;

// Whether no checked operation of a search of this block can fault on a row before the
// one it interpolates at, other than the store of the row's position: counts from +0 to
// kTameLimit (no root of a negative count, no curve value beyond single precision) and
// a threshold within ±kTameLimit. A position needs no check: it moves away from GMIN as
// I grows, so when it overflows on a row, it overflows on every later row too, and the
// row the search stops at (or the last position) faults as the first would have.
bool tame(std::span<const float> CUMG, float CHPR) noexcept {
  if (!(std::fabs(CHPR) <= kTameLimit)) return false;
  std::uint32_t over = 0;  // nonzero when a count's bits lie above kTameLimit's: a sign, or too large
  for (const float c : CUMG) over |= std::bit_cast<std::uint32_t>(c) > std::bit_cast<std::uint32_t>(kTameLimit);
  return over == 0;
}

// The first row I (1 .. N - 1) at which the curve CUMG + K * sqrt(CUMG) comes within SML
// of CHPR, with the arithmetic of CTOB's test, or N when no row does. Precondition: the
// block is tame, so that none of CTOB's checks can fail on the rows before it.
int first_crossing(std::span<const float> CUMG, float CHPR, float SML, int K) noexcept {
  const int N = static_cast<int>(CUMG.size());
  if (K == 0) {  // sqrt(upper) * 0 + upper is upper itself: no root needed
    for (int I = 1; I < N; ++I)
      if (static_cast<float>(static_cast<double>(CUMG[static_cast<std::size_t>(I)]) - CHPR) <= SML) return I;
    return N;
  }
  for (int I = 1; I < N; ++I) {
    const double upper = CUMG[static_cast<std::size_t>(I)];
    const double t = std::sqrt(upper) * K + upper;
    if (static_cast<float>(t - CHPR) <= SML) return I;
  }
  return N;
}

// CTOB's walk from row `first` on, the rows before it known not to come within SML.
float search_from(float GMIN, float DI, std::span<const float> CUMG, float CHPR, float SML, int K, int first) {
  assert(!CUMG.empty() && first >= 1);
  const int N = static_cast<int>(CUMG.size());
  // The root of CUMG(I) in a pass is the root of CUMG(I+1) in the pass before, which
  // met any fault of that operand already: it is kept rather than taken again. The
  // first pass takes it where the statement does.
  double root_lower = 0.0;
  for (int I = first; I <= N - 1; ++I) {
    const double lower = CUMG[static_cast<std::size_t>(I - 1)];  // CUMG(I)
    const double upper = CUMG[static_cast<std::size_t>(I)];      // CUMG(I+1)
    const float GI = store((I + 0.5) * DI + GMIN);
    const double root_upper = sqrt(upper);
    const double t = root_upper * K + upper;
    float A1 = store(t);
    const float A2 = store(t - CHPR);
    if (I == first) root_lower = sqrt(lower);
    A1 = store((A1 - lower) - K * root_lower);
    if (A2 <= SML) return store(GI - div(DI * static_cast<double>(A2), A1));
    root_lower = root_upper;
  }
  return store((N - 0.5) * DI + GMIN);
}

}  // namespace

Levels BPER(const tables::Block& block, float TMAX, float PER) {
  const std::span<const float> CUMG = block.CUMG;
  assert(block.N >= 1 && CUMG.size() == static_cast<std::size_t>(block.N));
  const float SML = 1.0E-6f;
  const double q = div(TMAX, PER);
  const float CHPR = store(q);
  Levels r{kNoLevel, kNoLevel, kNoLevel};
  // In a tame block (nearly every block) each search skips straight to the row it
  // interpolates at, found without the checks that cannot fail there.
  const bool fast = tame(CUMG, CHPR);
  auto search = [&](int K) {
    const int first = fast ? first_crossing(CUMG, CHPR, SML, K) : 1;
    return search_from(block.GMIN, block.DI, CUMG, CHPR, SML, K, first);
  };

  const double c1 = CUMG[0] - q;
  const float C1 = store(c1);
  r.B_searched = c1 > SML;
  if (r.B_searched) r.B = search(0);

  const double r1 = sqrt(CUMG[0]);  // taken whatever the first test decided
  const float DC1 = store(r1);

  double c2 = C1 - r1;
  io::check_storable(c2);
  r.BL_searched = c2 > SML;
  if (r.BL_searched) r.BL = search(-1);

  c2 = static_cast<double>(DC1) + C1;
  io::check_storable(c2);
  r.BR_searched = c2 > SML;
  if (r.BR_searched) r.BR = search(+1);
  return r;
}

float CTOB(float GMIN, float DI, std::span<const float> CUMG, float CHPR, float SML, int K) {
  return search_from(GMIN, DI, CUMG, CHPR, SML, K, 1);
}

}  // namespace drevok
