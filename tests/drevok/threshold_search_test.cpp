// BPER and CTOB: the three crossings of a block, checked to the bit.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "drevok/threshold_search.h"
#include "io/run_error.h"
#include "support/expected_reports.h"
#include "support/float_bits.h"

namespace {

using testing_support::hex;

::testing::AssertionResult same_bits(const char* what, float actual, float expected) {
  if (testing_support::bits(actual) == testing_support::bits(expected))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << what << ": got " << hex(actual) << ", expected " << hex(expected);
}

using Crossings = drevok::Levels;

// Runs BPER on a block of the given rows.
Crossings run_bper(float GMIN, float DI, const std::vector<float>& CUMG, float TMAX, float PER) {
  const tables::Block block{0.0f, 0.0f, static_cast<int>(CUMG.size()), GMIN, DI, CUMG, CUMG};
  return drevok::BPER(block, TMAX, PER);
}

using testing_support::fault_number;

const std::vector<float> kWorkedBlock = {100.0f, 50.0f, 20.0f, 5.0f, 1.0f};

struct SearchCase {
  const char* name;
  float GMIN, DI;
  std::vector<float> CUMG;
  float TMAX, PER;
  Crossings expected;
};

const SearchCase kSearchCases[] = {
    // Threshold 10: all three searches stop at pass 3 (17.916666, 17.332712, 18.349106).
    {"worked example", 10.0f, 2.5f, kWorkedBlock, 30.0f, 3.0f, {0x1.1eaaaap+4f, 0x1.1552cap+4f, 0x1.2595f0p+4f}},
    // Threshold 20 met exactly by row 3: B is that row's position (15.841974, 16.898659).
    {"row on threshold", 10.0f, 2.5f, kWorkedBlock, 60.0f, 3.0f, {16.25f, 0x1.faf174p+3f, 0x1.0e60e8p+4f}},
    {"curve starts below threshold", 10.0f, 2.5f, kWorkedBlock, 300.0f, 1.0f, {1.0f, 1.0f, 1.0f}},
    // Threshold 0.5: only the curve below reaches it (20.797747); the other two searches
    // end without a crossing and give the last row's position (5 - 0.5) * 2.5 + 10.
    {"no crossing", 10.0f, 2.5f, kWorkedBlock, 1.0f, 2.0f, {21.25f, 0x1.4cc392p+4f, 21.25f}},
    {"one row, searched", 10.0f, 2.5f, {100.0f}, 30.0f, 3.0f, {11.25f, 11.25f, 11.25f}},
    {"one row, not searched", 10.0f, 2.5f, {5.0f}, 30.0f, 3.0f, {1.0f, 1.0f, 1.0f}},
    // Falls below 10 between rows 1 and 2, rises to 50 and falls again: only the first
    // crossing, near row 1, counts.
    {"curve rises again", 10.0f, 2.5f, {100.0f, 5.0f, 50.0f, 1.0f}, 30.0f, 3.0f,
     {0x1.b3ca1ap+3f, 0x1.b15d38p+3f, 0x1.b5d92cp+3f}},
    // Row 2 lies 2^-20 above the threshold (within SML): reached, and B lies slightly
    // beyond row 2's position 13.75.
    {"height within SML above threshold", 10.0f, 2.5f, {10.5f, 0x1.400002p+3f}, 30.0f, 3.0f,
     {0x1.b8000ap+3f, 1.0f, 13.75f}},
    // Row 2 lies 2^-19 above (more than SML): not reached, the crossing is between rows 2 and 3.
    {"height just over SML above threshold", 10.0f, 2.5f, {10.5f, 0x1.400004p+3f, 9.999f}, 30.0f, 3.0f,
     {0x1.b826f8p+3f, 1.0f, 16.25f}},
    // TMAX/PER = 9.99999873 unrounded, 9.99999905 stored: CUMG(1) = 10 lies more than SML
    // above the unrounded value only, and that is the one BPER tests.
    {"first test uses the unrounded threshold", 10.0f, 2.5f, {10.0f, 5.0f}, 0x1.dffffcp+4f, 3.0f,
     {11.25f, 1.0f, 0x1.92b050p+3f}},
    // CTOB interpolates against the stored threshold 0.33333334; the unrounded 1/3 would
    // give -0x1.555556p-2.
    {"search uses the stored threshold", -1.5f, 1.0f, {0.5f, 0.25f}, 1.0f, 3.0f, {-0x1.555558p-2f, 1.0f, 0.0f}},
    // The tests and the search keep the unrounded value where it is reused. Each row
    // below flips a result (or its last bit) when the rounded value is used instead.
    // CUMG(1) - TMAX/PER is 1.0000000078E-6 and stores as SML itself.
    {"first test on the unrounded difference", 10.0f, 2.5f, {0x1.4f8b58p-17f}, 0x1.9f3c7p-14f, 11.0f,
     {11.25f, 1.0f, 11.25f}},
    // C1 - sqrt(CUMG(1)) > SML only with the unrounded root.
    {"second test on the unrounded root", 10.0f, 2.5f, {0x1.2019ecp+3f}, 0x1.802b3p+2f, 1.0f, {11.25f, 11.25f, 11.25f}},
    // DC1 + C1 <= SML with the stored root; the unrounded root would start a search.
    {"third test on the stored root", 10.0f, 2.5f, {0x1.201802p+3f}, 0x1.801cp+3f, 1.0f, {1.0f, 1.0f, 1.0f}},
    // A2 from the unrounded height 2 + sqrt(2) of row 2, not from the stored A1.
    {"height above threshold from the unrounded sum", -1.5f, 1.0f, {20.0f, 2.0f}, 4.0f, 1.0f,
     {-0x1.c71c72p-4f, -0x1.d3f604p-3f, -0x1.c7c496p-6f}},
    // A1 continues from the stored height of row 2 (BL).
    {"change from the stored height", 0.41f, 3.03f, {26.0f, 8.0f}, 17.0f, 1.0f,
     {0x1.b851ecp+1f, 0x1.569624p+1f, 0x1.021448p+2f}},
    // The row position 1.5 * 3.47 + 0.43 is rounded once (B).
    {"row position rounded once", 0.43f, 3.47f, {21.0f, 5.0f}, 10.0f, 1.0f,
     {0x1.233d72p+2f, 0x1.e5e26ap+1f, 0x1.472eecp+2f}},
};

TEST(ThresholdSearch, CrossingsOfTheThreeCurves) {
  for (const SearchCase& c : kSearchCases) {
    SCOPED_TRACE(c.name);
    const Crossings r = run_bper(c.GMIN, c.DI, c.CUMG, c.TMAX, c.PER);
    EXPECT_TRUE(same_bits("B", r.B, c.expected.B));
    EXPECT_TRUE(same_bits("BL", r.BL, c.expected.BL));
    EXPECT_TRUE(same_bits("BR", r.BR, c.expected.BR));
  }
}

// CTOB on its own: the curve's first pair that reaches the threshold, for each shift.
TEST(ThresholdSearch, CtobSearchesOneCurve) {
  const float SML = 1.0E-6f;
  struct {
    int K;
    float expected;
  } const cases[] = {{0, 0x1.1eaaaap+4f}, {-1, 0x1.1552cap+4f}, {+1, 0x1.2595f0p+4f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.K);
    EXPECT_TRUE(same_bits("B", drevok::CTOB(10.0f, 2.5f, kWorkedBlock, 10.0f, SML, c.K), c.expected));
  }
}

// Rows whose height above the threshold, as CTOB stores it, is exactly SML
// (0x1.0c6f7ap-20, the float nearest 1.0E-6) or the next float above it. A height of
// SML reaches the threshold; the next one does not. Heights that fine need counts and
// thresholds near SML. The block's rows 3, 4 and 5 each lie at SML above one of the
// thresholds on one curve: row 3 on the curve below (1 + 17 * 2^-23 less its root),
// row 4 on the cumulative curve (2^-21 + SML), row 5 on the curve above (2^-38 plus its
// root 2^-19); the last row, 0, lies below every threshold. BPER's tests of a curve's
// start compare likewise: more than SML above the threshold starts a search.
struct SmlCase {
  const char* name;
  std::vector<float> CUMG;
  float TMAX;
  std::vector<std::pair<float, Crossings>> values;  // PER and the crossings it gives
};

const SmlCase kSmlCases[] = {
    {"rows at SML above a threshold", {100.0f, 50.0f, 0x1.000022p+0f, 0x1.8c6f7ap-20f, 0x1p-38f, 0.0f}, 1.0f,
     {
         // Threshold 2^-21: B reaches it at row 4, just beyond that row's position 18.75.
         {0x1p+21f, {0x1.2c0002p+4f, 0x1.04p+4f, 0x1.720002p+4f}},
         // Threshold 0x1.c84784p-27: BL reaches it at row 3 (16.25).
         {0x1.1f433ap+26f, {0x1.53a3f2p+4f, 0x1.04p+4f, 0x1.7bb8b4p+4f}},
         // Threshold 0x1.e7218cp-21: BR reaches it at row 5 (21.25).
         {0x1.0d11bcp+20f, {0x1.2c0002p+4f, 0x1.04p+4f, 0x1.54086ep+4f}},
         // Slightly lower thresholds: the same rows lie one float more than SML above.
         {0x1.000002p+21f, {0x1.4715c2p+4f, 0x1.04p+4f, 0x1.720002p+4f}},
         {0x1.1f438cp+26f, {0x1.53a3f2p+4f, 0x1.04086ep+4f, 0x1.7bb8b4p+4f}},
         {0x1.0d11bep+20f, {0x1.2c0002p+4f, 0x1.04p+4f, 0x1.68f8b2p+4f}},
         // Thresholds 2 and 1/3, far from every row.
         {0.5f, {0x1.032f06p+4f, 0x1.0222eep+4f, 0x1.040004p+4f}},
         {3.0f, {0x1.1eaabp+4f, 0x1.03b07ep+4f, 0x1.255a88p+4f}},
     }},
    // CUMG(1) - TMAX/PER is SML for PER 1: no search for B; PER 2 or a PER a float above
    // 1 lowers the threshold and starts it (the one row's position 11.25).
    {"cumulative curve starting at SML above", {0x1.8c6f7ap-20f}, 0x1p-21f,
     {
         {1.0f, {1.0f, 1.0f, 11.25f}},
         {0x1.000002p+0f, {11.25f, 1.0f, 11.25f}},
         {2.0f, {11.25f, 1.0f, 11.25f}},
         {0.5f, {1.0f, 1.0f, 11.25f}},
     }},
    // C1 - sqrt(CUMG(1)) is SML: C1 = 0x1.8c6f7ap-20, the root 2^-21.
    {"curve below starting at SML above", {0x1p-42f}, -0x1.8c6f76p-20f,
     {{1.0f, {11.25f, 1.0f, 11.25f}}, {2.0f, {1.0f, 1.0f, 11.25f}}}},
    {"curve below starting a float more than SML above", {0x1p-42f}, -0x1.8c6f78p-20f,
     {{1.0f, {11.25f, 11.25f, 11.25f}}}},
    // DC1 + C1 is SML: C1 = 0x1.18def4p-21, the root 2^-21.
    {"curve above starting at SML above", {0x1p-42f}, -0x1.18deecp-21f,
     {{1.0f, {1.0f, 1.0f, 1.0f}}, {0.5f, {11.25f, 1.0f, 11.25f}}}},
    {"curve above starting more than SML above", {0x1p-42f}, -0x1.18deeep-21f, {{1.0f, {1.0f, 1.0f, 11.25f}}}},
};

void expect_crossings(const Crossings& got, const Crossings& want) {
  EXPECT_TRUE(same_bits("B", got.B, want.B));
  EXPECT_TRUE(same_bits("BL", got.BL, want.BL));
  EXPECT_TRUE(same_bits("BR", got.BR, want.BR));
}

TEST(ThresholdSearch, HeightsAtSmlAboveTheThreshold) {
  const float SML = 1.0E-6f;
  for (const SmlCase& c : kSmlCases) {
    for (const auto& [PER, want] : c.values) {
      SCOPED_TRACE(std::string(c.name) + ", PER " + hex(PER));
      expect_crossings(run_bper(10.0f, 2.5f, c.CUMG, c.TMAX, PER), want);
      // CTOB alone walks every row from the first.
      const float CHPR = static_cast<float>(static_cast<double>(c.TMAX) / PER);
      const float* const searched[] = {&want.B, &want.BL, &want.BR};
      for (int K = -1; K <= 1; ++K) {
        const float expected = *searched[K == 0 ? 0 : K < 0 ? 1 : 2];
        if (expected == drevok::kNoLevel) continue;
        EXPECT_TRUE(same_bits("CTOB", drevok::CTOB(10.0f, 2.5f, c.CUMG, CHPR, SML, K), expected)) << "K " << K;
      }
    }
  }
}

// BPER_many on the same blocks: all values in one walk of the rows, in both orders.
TEST(ThresholdSearch, ManyHeightsAtSmlAboveTheThreshold) {
  for (const SmlCase& c : kSmlCases) {
    SCOPED_TRACE(c.name);
    const tables::Block block{0.0f, 0.0f, static_cast<int>(c.CUMG.size()), 10.0f, 2.5f, c.CUMG, c.CUMG};
    for (const bool reversed : {false, true}) {
      std::vector<std::pair<float, Crossings>> values = c.values;
      if (reversed) values.assign(c.values.rbegin(), c.values.rend());
      std::vector<float> PER;
      for (const auto& v : values) PER.push_back(v.first);
      std::vector<drevok::Levels> out(PER.size());
      drevok::BPER_many(block, c.TMAX, PER, out);
      for (std::size_t k = 0; k < PER.size(); ++k) {
        SCOPED_TRACE("PER " + hex(PER[k]));
        expect_crossings(out[k], values[k].second);
      }
    }
  }
}

struct FaultCase {
  const char* name;
  std::vector<float> CUMG;
  float TMAX, PER;
  int number;
};

const FaultCase kFaultCases[] = {
    {"PER zero", kWorkedBlock, 30.0f, 0.0f, io::err::fp_divide_by_zero},
    {"PER and TMAX zero", kWorkedBlock, 0.0f, 0.0f, io::err::fp_invalid},
    // The curve starts below the threshold, so no search runs; the root is taken anyway.
    {"negative first count, no search", {-4.0f}, 30.0f, 3.0f, io::err::sqrt_domain},
    // The K = 0 search takes the roots of the rows it passes.
    {"negative count in a search", {100.0f, -4.0f}, 30.0f, 3.0f, io::err::sqrt_domain},
    {"threshold too large to store", kWorkedBlock, 3.0E38f, 0.5f, io::err::fp_overflow},
    // Row 2's height above the threshold overflows, in a search that never crosses.
    {"height above threshold too large to store", {100.0f, 1.0E37f, 5.0f}, -3.4E38f, 1.0f, io::err::fp_overflow},
    // Only the search of the curve above reaches row 3, and its root faults there.
    {"negative count after two crossings", {100.0f, 9.0f, -4.0f}, 30.0f, 3.0f, io::err::sqrt_domain},
    // Rows 3 and 4 lie beyond every crossing: no search takes their roots.
    {"negative count after every crossing", {100.0f, 5.0f, -4.0f, 1.0E38f}, 30.0f, 3.0f, 0},
    // Two equal rows, the second 2^-20 above the stored threshold: A1 = 0, A2 != 0.
    {"flat pair within SML", {10.0f, 10.0f}, 0x1.dffffcp+4f, 3.0f, io::err::fp_divide_by_zero},
    // 24 / 0.3 is 79.9999968 and stores as exactly 80: A1 = 0 and A2 = 0.
    {"flat pair on the threshold", {80.0f, 80.0f}, 24.0f, 0.3f, io::err::fp_invalid},
};

TEST(ThresholdSearch, ArithmeticFaults) {
  for (const FaultCase& c : kFaultCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fault_number([&] { run_bper(10.0f, 2.5f, c.CUMG, c.TMAX, c.PER); }), c.number);
  }
}

}  // namespace
