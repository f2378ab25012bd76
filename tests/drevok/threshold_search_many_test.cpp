// BPER_many against a loop of BPER over the same values: every entry to the bit, its
// kind, and the fault of the first value that faults, with its code.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "drevok/threshold_search.h"
#include "io/run_error.h"
#include "support/expected_reports.h"
#include "support/float_bits.h"

namespace {

using testing_support::hex;

std::string text(const drevok::Levels& r) {
  auto one = [](float v, tables::ValueKind kind) { return hex(v) + "(" + std::to_string(static_cast<int>(kind)) + ")"; };
  return one(r.B, r.B_kind) + " " + one(r.BL, r.BL_kind) + " " + one(r.BR, r.BR_kind);
}

// The outcome of a run over all values, as text: each value's levels, or the fault.
template <class Run>
std::string outcome(std::size_t m, Run run) {
  std::vector<drevok::Levels> out(m);
  const int fault = testing_support::fault_number([&] { run(out); });
  if (fault != 0) return "fault " + std::to_string(fault);
  std::string s;
  for (std::size_t k = 0; k < m; ++k) s.append("\n  PER[").append(std::to_string(k)).append("] ").append(text(out[k]));
  return s;
}

std::string loop_outcome(const tables::Block& block, float TMAX, const std::vector<float>& PER) {
  return outcome(PER.size(), [&](std::vector<drevok::Levels>& out) {
    for (std::size_t k = 0; k < PER.size(); ++k) out[k] = drevok::BPER(block, TMAX, PER[k]);
  });
}

std::string many_outcome(const tables::Block& block, float TMAX, const std::vector<float>& PER) {
  return outcome(PER.size(), [&](std::vector<drevok::Levels>& out) { drevok::BPER_many(block, TMAX, PER, out); });
}

std::string describe(float GMIN, float DI, const std::vector<float>& CUMG, float TMAX, const std::vector<float>& PER) {
  std::string s = "GMIN " + hex(GMIN) + " DI " + hex(DI) + " TMAX " + hex(TMAX) + "\n  CUMG";
  for (float c : CUMG) s.append(" ").append(hex(c));
  s += "\n  PER";
  for (float p : PER) s.append(" ").append(hex(p));
  return s;
}

struct ManyCase {
  const char* name;
  std::vector<float> CUMG;
  float TMAX;
  std::vector<float> PER;
  int fault;  // the code the loop of BPER faults with; 0 for none
};

const std::vector<float> kFalling = {100.0f, 50.0f, 20.0f, 5.0f, 1.0f};

const ManyCase kManyCases[] = {
    // Thresholds 10, 3, 30, 2.5, 100/7: every curve crosses in a different row for some.
    {"thresholds in any order", kFalling, 30.0f, {3.0f, 10.0f, 1.0f, 12.0f, 7.0f}, 0},
    {"equal thresholds", kFalling, 30.0f, {3.0f, 3.0f, 10.0f, 3.0f}, 0},
    // Thresholds 90 and 60: crossings between rows 1 and 2; 2 and 1.2: between the last two.
    {"crossings at the first and the last row", kFalling, 60.0f, {0.6667f, 50.0f, 1.0f, 30.0f}, 0},
    // Thresholds 0.5 and 0.01: no crossing for B and BR, the last row's position.
    {"thresholds below every row", kFalling, 1.0f, {2.0f, 100.0f, 3.0f}, 0},
    // Threshold 150 lies above the first count: no search for that value, searches for the others.
    {"threshold above the first count", kFalling, 300.0f, {2.0f, 10.0f, 30.0f, 2.0f}, 0},
    {"one row", {100.0f}, 30.0f, {3.0f, 0.1f, 1.0f}, 0},
    // Row 2 lies 2^-20 above the threshold 10 (within SML), 2^-19 above 10 - 2^-21.
    {"rows within SML", {10.5f, 0x1.400002p+3f, 0x1.400004p+3f, 9.999f}, 30.0f, {3.0f, 0x1.800002p+1f, 3.0001f}, 0},
    // BPER's tests near SML, each of which flips with the other rounding of its operands:
    // the unrounded difference, the unrounded root (BL), the stored root (BR).
    {"first test on the unrounded difference", {0x1.4f8b58p-17f}, 0x1.9f3c7p-14f, {11.0f, 1.0f, 11.0f}, 0},
    {"second test on the unrounded root", {0x1.2019ecp+3f}, 0x1.802b3p+2f, {1.0f, 2.0f}, 0},
    {"third test on the stored root", {0x1.201802p+3f, 1.0f}, 0x1.801cp+3f, {1.0f, 4.0f, 1.0f}, 0},
    {"counts of zero", {50.0f, 20.0f, 0.0f, 0.0f}, 30.0f, {3.0f, 300.0f, 1.0f}, 0},
    {"all counts zero", {0.0f, 0.0f, 0.0f}, 1.0f, {-1.0f, 1.0f, -100.0f}, 0},
    // Negative thresholds: every curve starts above them and none reaches them.
    {"negative thresholds", kFalling, 30.0f, {-3.0f, -0.5f}, 0},
    {"counts at the tame bound", {1.0E37f, 5.0E36f, 1.0E30f, 1.0f}, 1.0E37f, {1.5f, 1.0f, 4.0f, 1.0E37f}, 0},
    {"counts beyond the tame bound", {3.0E38f, 1.0E38f, 5.0f}, 1.0E38f, {2.0f, 1.0f, 1.0E37f}, 0},
    // 3E38 / 2 is beyond the tame bound but stores: that value walks every row, the others skip.
    {"one threshold beyond the tame bound", {3.0E38f, 2.0E37f, 5.0E36f}, 3.0E38f, {2.0f, 1.0E38f, 3.0E37f}, 0},
    {"curve rises again", {100.0f, 5.0f, 50.0f, 1.0f, 70.0f, 0.5f}, 30.0f, {3.0f, 1.0f, 0.5f, 10.0f, 40.0f}, 0},
    {"rising counts", {1.0f, 5.0f, 20.0f, 50.0f}, 1.0f, {2.0f, 0.1f, 1.0f}, 0},
    {"more values than one chunk", kFalling, 60.0f,
     {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f, 10.0f, 11.0f, 12.0f, 13.0f, 14.0f, 15.0f, 16.0f, 17.0f,
      18.0f, 19.0f, 20.0f, 0.5f},
     0},
    {"negative zero count, walked", {100.0f, 20.0f, -0.0f}, 30.0f, {3.0f, 1.0f}, 0},
    // Faults: the first value to fault decides, whatever the values after it.
    {"PER zero after good values", kFalling, 30.0f, {3.0f, 10.0f, 0.0f, 1.0f}, io::err::fp_divide_by_zero},
    {"PER zero and TMAX zero", kFalling, 0.0f, {3.0f, 0.0f}, io::err::fp_invalid},
    {"threshold too large to store, then PER zero", kFalling, 3.0E38f, {3.0E37f, 0.5f, 0.0f}, io::err::fp_overflow},
    // Every curve falls below threshold 30 by row 2; the curve above falls below 10 only
    // after row 3, whose root faults; PER zero comes after that value.
    {"negative count reached by a later value", {100.0f, 9.0f, -4.0f}, 30.0f, {1.0f, 3.0f, 20.0f, 0.0f},
     io::err::sqrt_domain},
    {"PER zero before a negative count is reached", {100.0f, 9.0f, -4.0f}, 30.0f, {0.0f, 3.0f}, io::err::fp_divide_by_zero},
    {"negative count beyond every crossing", {100.0f, 5.0f, -4.0f, 1.0E38f}, 30.0f, {3.0f, 1.0f, 3.0f}, 0},
    // Threshold 10 - 2^-20 (the third value) makes the flat pair a division by zero in a
    // search that starts at it; the two values before it search without a fault.
    {"flat pair within SML for the third value", {10.0f, 10.0f}, 0x1.dffffcp+4f, {1.0f, 6.0f, 3.0f, 0.3f},
     io::err::fp_divide_by_zero},
    // 24 / 0.3 stores as exactly 80: 0 / 0; PER zero comes after it.
    {"flat pair on the threshold for the second value", {80.0f, 80.0f}, 24.0f, {1.0f, 0.3f, 0.0f},
     io::err::fp_invalid},
};

void expect_many_as_loop(float GMIN, float DI, const std::vector<float>& CUMG, float TMAX,
                         const std::vector<float>& PER) {
  const tables::Block block{0.0f, 0.0f, static_cast<int>(CUMG.size()), GMIN, DI, CUMG, CUMG};
  const std::string want = loop_outcome(block, TMAX, PER);
  const std::string got = many_outcome(block, TMAX, PER);
  EXPECT_EQ(got, want) << describe(GMIN, DI, CUMG, TMAX, PER);
}

TEST(ThresholdSearchMany, CraftedBlocksAsLoopOfBper) {
  for (const ManyCase& c : kManyCases) {
    SCOPED_TRACE(c.name);
    const tables::Block block{0.0f, 0.0f, static_cast<int>(c.CUMG.size()), 10.0f, 2.5f, c.CUMG, c.CUMG};
    EXPECT_EQ(testing_support::fault_number([&] {
                for (float p : c.PER) drevok::BPER(block, c.TMAX, p);
              }),
              c.fault);
    expect_many_as_loop(10.0f, 2.5f, c.CUMG, c.TMAX, c.PER);
    // Each value alone, and the values in reverse order.
    for (float p : c.PER) expect_many_as_loop(10.0f, 2.5f, c.CUMG, c.TMAX, {p});
    expect_many_as_loop(10.0f, 2.5f, c.CUMG, c.TMAX, std::vector<float>(c.PER.rbegin(), c.PER.rend()));
  }
}

// Row positions beyond single precision fault in the store of the row the search stops at.
TEST(ThresholdSearchMany, PositionOverflowFaultsAsLoop) {
  const std::vector<float> CUMG = {100.0f, 50.0f, 20.0f, 5.0f, 1.0f};
  const tables::Block block{0.0f, 0.0f, 5, 3.0E38f, 1.0E37f, CUMG, CUMG};
  EXPECT_EQ(testing_support::fault_number([&] { drevok::BPER(block, 30.0f, 10.0f); }), io::err::fp_overflow);
  expect_many_as_loop(3.0E38f, 1.0E37f, {100.0f, 50.0f, 20.0f, 5.0f, 1.0f}, 30.0f, {10.0f, 3.0f, 1.0f});
  expect_many_as_loop(-3.0E38f, -2.0E37f, {100.0f, 50.0f, 20.0f, 5.0f, 1.0f}, 30.0f, {1.0f, 3.0f, 100.0f});
}

// Random blocks, mostly falling as real ones, with 1 to 6 values each, some repeated.
TEST(ThresholdSearchMany, RandomBlocksAsLoopOfBper) {
  std::mt19937_64 rng(141226);
  auto uniform = [&](double lo, double hi) { return static_cast<float>(std::uniform_real_distribution<double>(lo, hi)(rng)); };
  auto one_in = [&](unsigned n) { return rng() % n == 0; };
  int mismatches = 0, faults = 0, several = 0;
  for (int n = 0; n < 5000; ++n) {
    const auto N = static_cast<std::size_t>(1 + rng() % 30);
    std::vector<float> CUMG(N);
    float v = uniform(1.0, 20000.0);
    for (float& x : CUMG) {
      x = v;
      v = one_in(6) ? v : v * uniform(0.2, 0.95);
      if (one_in(10)) v = std::floor(v);
    }
    switch (rng() % 10) {
      case 0: CUMG[rng() % N] = -uniform(0.0, 10.0); break;
      case 1: CUMG[rng() % N] = 0.0f; break;
      case 2: CUMG[rng() % N] = one_in(2) ? -0.0f : 0x1p-149f; break;
      case 3: CUMG[rng() % N] = uniform(1.0E36, 3.4E38); break;
      case 4: for (float& x : CUMG) x = uniform(-5.0, 100.0); break;
      default: break;
    }
    float GMIN = uniform(-50.0, 50.0), DI = uniform(0.01, 5.0);
    if (one_in(100)) GMIN = uniform(1.0E37, 3.4E38);
    float TMAX = uniform(0.0, 1000.0);
    if (one_in(50)) TMAX = one_in(2) ? -uniform(0.0, 1.0E38) : uniform(1.0E36, 3.4E38);
    std::vector<float> PER(1 + rng() % 6);
    for (float& p : PER) {
      p = uniform(0.5, 100.0);
      if (one_in(3)) p = std::round(p / 10.0f) * 10.0f + 1.0f;  // repeats among a block's values
      if (one_in(300)) p = 0.0f;
    }
    const tables::Block block{0.0f, 0.0f, static_cast<int>(N), GMIN, DI, CUMG, CUMG};
    const std::string want = loop_outcome(block, TMAX, PER);
    const std::string got = many_outcome(block, TMAX, PER);
    faults += want.starts_with("fault");
    several += PER.size() > 1;
    if (got != want && ++mismatches <= 10)
      ADD_FAILURE() << describe(GMIN, DI, CUMG, TMAX, PER) << "\n got " << got << "\n expected " << want;
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(faults, 100);  // the sweep reaches the faults as well
  EXPECT_GT(several, 3000);
}

}  // namespace
