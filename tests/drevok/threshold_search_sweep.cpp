// BPER over random blocks against a reference that walks every row of each curve with
// every statement checked: falling counts (where BPER skips to the crossing row) and
// blocks with negative, zero, huge or rising counts, huge or negative thresholds and
// row positions beyond single precision (where it must walk, and fault, as the reference).
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "drevok/threshold_search.h"
#include "io/checked_math.h"
#include "support/expected_reports.h"
#include "support/float_bits.h"

namespace {

using io::div;
using io::sqrt;
using io::store;

// One curve's search, every row to the crossing walked and every statement checked.
float reference_search(float GMIN, float DI, const std::vector<float>& CUMG, float CHPR, float SML, int K) {
  const int N = static_cast<int>(CUMG.size());
  for (int I = 1; I <= N - 1; ++I) {
    const double lower = CUMG[static_cast<std::size_t>(I - 1)];
    const double upper = CUMG[static_cast<std::size_t>(I)];
    const float GI = store((I + 0.5) * DI + GMIN);
    const double t = sqrt(upper) * K + upper;
    float A1 = store(t);
    const float A2 = store(t - CHPR);
    A1 = store((A1 - lower) - K * sqrt(lower));
    if (A2 <= SML) return store(GI - div(DI * static_cast<double>(A2), A1));
  }
  return store((N - 0.5) * DI + GMIN);
}

// The three results as the README defines them, in BPER's order of statements.
drevok::Levels reference_levels(float GMIN, float DI, const std::vector<float>& CUMG, float TMAX, float PER) {
  const float SML = 1.0E-6f;
  const double q = div(TMAX, PER);
  const float CHPR = store(q);
  drevok::Levels r{1.0f, 1.0f, 1.0f};
  const double c1 = CUMG[0] - q;
  const float C1 = store(c1);
  if (c1 > SML) r.B = reference_search(GMIN, DI, CUMG, CHPR, SML, 0);
  const double r1 = sqrt(CUMG[0]);
  const float DC1 = store(r1);
  double c2 = C1 - r1;
  io::check_storable(c2);
  if (c2 > SML) r.BL = reference_search(GMIN, DI, CUMG, CHPR, SML, -1);
  c2 = static_cast<double>(DC1) + C1;
  io::check_storable(c2);
  if (c2 > SML) r.BR = reference_search(GMIN, DI, CUMG, CHPR, SML, +1);
  return r;
}

// The outcome as text: the fault number, or the three results' bits.
template <typename F>
std::string outcome(F&& levels) {
  drevok::Levels r{};
  const int fault = testing_support::fault_number([&] { r = levels(); });
  if (fault != 0) return "fault " + std::to_string(fault);
  return testing_support::hex(r.B) + " " + testing_support::hex(r.BL) + " " + testing_support::hex(r.BR);
}

struct Sweep {
  std::mt19937_64 rng{20261214};

  float uniform(double lo, double hi) { return static_cast<float>(std::uniform_real_distribution<double>(lo, hi)(rng)); }
  bool one_in(unsigned n) { return rng() % n == 0; }

  // Counts of one of the shapes; mostly falling, as real blocks.
  std::vector<float> counts(int N) {
    std::vector<float> c(static_cast<std::size_t>(N));
    float v = uniform(1.0, 20000.0);
    for (float& x : c) {
      x = v;
      v = one_in(8) ? v : v * uniform(0.2, 0.95);
      if (one_in(20)) v = std::floor(v);
    }
    switch (rng() % 8) {
      case 0: c[rng() % c.size()] = -uniform(0.0, 10.0); break;  // a negative count somewhere
      case 1: c[rng() % c.size()] = 0.0f; break;
      case 2: c[rng() % c.size()] = one_in(2) ? -0.0f : 0x1p-149f; break;
      case 3: c[rng() % c.size()] = uniform(1.0E36, 3.4E38); break;  // huge
      case 4: for (float& x : c) x = uniform(-5.0, 100.0); break;    // any order
      default: break;
    }
    return c;
  }
};

TEST(ThresholdSearchSweep, RandomBlocksAsTheReference) {
  Sweep s;
  int mismatches = 0, faults = 0;
  for (int n = 0; n < 200000; ++n) {
    const int N = 1 + static_cast<int>(s.rng() % 40);
    const std::vector<float> CUMG = s.counts(N);
    float GMIN = s.uniform(-50.0, 50.0), DI = s.uniform(0.01, 5.0);
    if (s.one_in(50)) GMIN = s.uniform(1.0E37, 3.4E38);
    if (s.one_in(50)) DI = s.one_in(2) ? s.uniform(1.0E37, 3.4E38) : -s.uniform(1.0E36, 1.0E38);
    float TMAX = s.uniform(0.0, 1000.0), PER = s.uniform(0.5, 100.0);
    if (s.one_in(50)) TMAX = s.one_in(2) ? -s.uniform(0.0, 1.0E38) : s.uniform(1.0E36, 3.4E38);
    if (s.one_in(200)) PER = 0.0f;
    const tables::Block block{0.0f, 0.0f, N, GMIN, DI, CUMG, CUMG};
    const std::string got = outcome([&] { return drevok::BPER(block, TMAX, PER); });
    const std::string want = outcome([&] { return reference_levels(GMIN, DI, CUMG, TMAX, PER); });
    faults += want.starts_with("fault");
    if (got != want && ++mismatches <= 10) {
      std::string rows;
      for (float c : CUMG) rows += ' ' + testing_support::hex(c);
      ADD_FAILURE() << "GMIN " << testing_support::hex(GMIN) << " DI " << testing_support::hex(DI) << " TMAX "
                    << testing_support::hex(TMAX) << " PER " << testing_support::hex(PER) << " CUMG" << rows
                    << "\n  got " << got << "\n  expected " << want;
    }
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(faults, 1000);  // the sweep reaches the faults as well
}

}  // namespace
