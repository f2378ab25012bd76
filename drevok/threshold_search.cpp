#include "drevok/threshold_search.h"

#include <algorithm>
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

// How near the threshold a curve must come to cross it.
constexpr float kSML = 1.0E-6f;

// Whether every count lies from +0 to kTameLimit: its bits no larger than kTameLimit's.
bool tame_counts(std::span<const float> CUMG) noexcept {
  std::uint32_t over = 0;  // nonzero when a count's bits lie above: a sign, or too large
  for (const float c : CUMG) over |= std::bit_cast<std::uint32_t>(c) > std::bit_cast<std::uint32_t>(kTameLimit);
  return over == 0;
}

// Whether no checked operation of a search of this block can fault on a row before the
// one it interpolates at, other than the store of the row's position: counts from +0 to
// kTameLimit (no root of a negative count, no curve value beyond single precision) and
// a threshold within ±kTameLimit. A position needs no check: it moves away from GMIN as
// I grows, so when it overflows on a row, it overflows on every later row too, and the
// row the search stops at (or the last position) faults as the first would have.
bool tame(std::span<const float> CUMG, float CHPR) noexcept {
  return std::fabs(CHPR) <= kTameLimit && tame_counts(CUMG);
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

using tables::ValueKind;

// A search's result and what it is: a crossing, or the last row's position.
struct Found {
  float value;
  ValueKind kind;
};

// CTOB's walk from row `first` on, the rows before it known not to come within SML.
Found search_from(float GMIN, float DI, std::span<const float> CUMG, float CHPR, float SML, int K, int first) {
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
    if (A2 <= SML) return {store(GI - div(DI * static_cast<double>(A2), A1)), ValueKind::value};
    root_lower = root_upper;
  }
  return {store((N - 0.5) * DI + GMIN), ValueKind::lower_bound};
}

// A searched curve's value and kind, from its search.
void set_level(float& value, ValueKind& kind, Found f) {
  value = f.value;
  kind = f.kind;
}

// The curves of a search, in BPER's order: K = 0, -1, +1.
constexpr int kCurveK[3] = {0, -1, +1};

// The values of PER that BPER_many shares one walk of the rows among.
constexpr std::size_t kChunk = 16;

// BPER_many for up to kChunk values of a block whose counts are tame. For each value
// whose threshold is stored without a fault and is tame, BPER's three tests, and for each
// curve it searches the row its search interpolates at, are found first (without checks:
// nothing there can fault), the rows in one walk for all such values; then each value's
// searches run in turn from those rows, so that results and faults are BPER's.
void chunk_levels(const tables::Block& block, float TMAX, std::span<const float> PER, std::span<Levels> out) {
  const std::span<const float> CUMG = block.CUMG;
  const int N = static_cast<int>(CUMG.size());
  const std::size_t m = PER.size();
  float CHPR[kChunk];
  int first[kChunk][3];  // per value and curve, the row its search starts at
  bool tame_threshold[kChunk] = {};
  std::size_t order[kChunk];
  std::size_t fast = 0;  // values with a tame threshold, in `order`
  const double c0 = CUMG[0], r0 = std::sqrt(c0);
  const float DC1 = static_cast<float>(r0);
  bool searches[kChunk][3] = {};
  for (std::size_t k = 0; k < m; ++k) {
    if (PER[k] == 0.0f) continue;
    const double q = static_cast<double>(TMAX) / PER[k];
    CHPR[k] = static_cast<float>(q);
    if (!(std::fabs(CHPR[k]) <= kTameLimit)) continue;
    tame_threshold[k] = true;
    // BPER's three tests, which cannot fault here either.
    const double c1 = c0 - q;
    const float C1 = static_cast<float>(c1);
    searches[k][0] = c1 > kSML;
    searches[k][1] = C1 - r0 > kSML;
    searches[k][2] = static_cast<double>(DC1) + C1 > kSML;
    // Insertion by falling threshold: a curve that comes within SML of a threshold comes
    // within SML of every larger one at the same row (the rounded difference falls as
    // the threshold grows), so the rows found fall in that order never go back.
    std::size_t at = fast++;
    for (; at > 0 && CHPR[order[at - 1]] < CHPR[k]; --at) order[at] = order[at - 1];
    order[at] = k;
  }
  // One walk of the rows for the three curves, each row's root taken once for the two
  // curves that need it. next[c]: the first value in `order` whose row on curve c is not
  // found yet; each row places the values whose thresholds it comes within SML of.
  std::size_t next[3] = {0, 0, 0};
  auto place = [&](int c, double t, int I) {
    for (; next[c] < fast; ++next[c]) {
      const std::size_t k = order[next[c]];
      if (!searches[k][c]) continue;
      if (!(static_cast<float>(t - CHPR[k]) <= kSML)) break;
      first[k][c] = I;
    }
  };
  for (int I = 1; I < N && (next[0] < fast || next[1] < fast || next[2] < fast); ++I) {
    const double upper = CUMG[static_cast<std::size_t>(I)];
    place(0, upper, I);  // sqrt(upper) * 0 + upper is upper itself
    if (next[1] < fast || next[2] < fast) {
      const double root = std::sqrt(upper);
      place(1, root * kCurveK[1] + upper, I);
      place(2, root * kCurveK[2] + upper, I);
    }
  }
  for (int c = 0; c < 3; ++c)  // no crossing: the search starts past the last row
    for (std::size_t j = next[c]; j < fast; ++j)
      if (searches[order[j]][c]) first[order[j]][c] = N;
  // BPER's statements value by value. For a value with a tame threshold none of those
  // before the searches can fault (PER is not zero, and every test's operands lie far
  // inside single precision), and they are the tests above: only the searches run,
  // from the rows found. Any other value is BPER's alone.
  for (std::size_t k = 0; k < m; ++k) {
    Levels& r = out[k];
    if (!tame_threshold[k]) {
      r = BPER(block, TMAX, PER[k]);
      continue;
    }
    r = Levels{kNoLevel, kNoLevel, kNoLevel};
    auto search = [&](int c) { return search_from(block.GMIN, block.DI, CUMG, CHPR[k], kSML, kCurveK[c], first[k][c]); };
    if (searches[k][0]) set_level(r.B, r.B_kind, search(0));
    if (searches[k][1]) set_level(r.BL, r.BL_kind, search(1));
    if (searches[k][2]) set_level(r.BR, r.BR_kind, search(2));
  }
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
  if (c1 > SML) set_level(r.B, r.B_kind, search(0));

  const double r1 = sqrt(CUMG[0]);  // taken whatever the first test decided
  const float DC1 = store(r1);

  double c2 = C1 - r1;
  io::check_storable(c2);
  if (c2 > SML) set_level(r.BL, r.BL_kind, search(-1));

  c2 = static_cast<double>(DC1) + C1;
  io::check_storable(c2);
  if (c2 > SML) set_level(r.BR, r.BR_kind, search(+1));
  return r;
}

void BPER_many(const tables::Block& block, float TMAX, std::span<const float> PER, std::span<Levels> out) {
  assert(out.size() == PER.size());
  assert(block.N >= 1 && block.CUMG.size() == static_cast<std::size_t>(block.N));
  if (!tame_counts(block.CUMG)) {  // counts outside [+0, kTameLimit]: BPER's walks, value by value
    for (std::size_t k = 0; k < PER.size(); ++k) out[k] = BPER(block, TMAX, PER[k]);
    return;
  }
  for (std::size_t at = 0; at < PER.size(); at += kChunk) {
    const std::size_t n = std::min(kChunk, PER.size() - at);
    chunk_levels(block, TMAX, PER.subspan(at, n), out.subspan(at, n));
  }
}

float CTOB(float GMIN, float DI, std::span<const float> CUMG, float CHPR, float SML, int K) {
  return search_from(GMIN, DI, CUMG, CHPR, SML, K, 1).value;
}

}  // namespace drevok
