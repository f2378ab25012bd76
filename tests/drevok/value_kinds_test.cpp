// What each of DREVOK's levels is: a crossing, the marker, or the last row's position (a
// lower bound). Crafted blocks give each kind in each curve; BPER, BPER_many and the
// program's computation are compared with a small reference of the search rule written
// here, and with the kinds expected of each block.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "drevok/description.h"
#include "drevok/threshold_search.h"
#include "support/expected_reports.h"
#include "support/float_bits.h"

namespace {

using testing_support::bits;
using testing_support::hex;
using tables::ValueKind;

constexpr ValueKind kCrossing = ValueKind::value, kMarker = ValueKind::marker, kBound = ValueKind::lower_bound;
using Kinds = std::array<ValueKind, 3>;  // B, BL, BR

std::string name(ValueKind k) {
  switch (k) {
    case ValueKind::value: return "crossing";
    case ValueKind::marker: return "marker";
    case ValueKind::lower_bound: return "lower bound";
    case ValueKind::not_written: return "not written";
  }
  return "kind " + std::to_string(static_cast<int>(k));
}

std::string text(const Kinds& k) { return name(k[0]) + ", " + name(k[1]) + ", " + name(k[2]); }

// The rule of the search, on its own: a curve is searched when it starts more than SML
// above the threshold (the three tests as the program makes them), and it crosses when a
// row after the first comes within SML of it; otherwise the search ends at the last row.
Kinds reference_kinds(const std::vector<float>& CUMG, float TMAX, float PER) {
  const double SML = 1.0E-6f;
  const double q = static_cast<double>(TMAX) / PER;
  const float CHPR = static_cast<float>(q);
  const float C1 = static_cast<float>(CUMG[0] - q);
  const double root = std::sqrt(static_cast<double>(CUMG[0]));
  const bool searched[3] = {CUMG[0] - q > SML, C1 - root > SML, static_cast<float>(root) + static_cast<double>(C1) > SML};
  const int shift[3] = {0, -1, +1};
  Kinds out{};
  for (int c = 0; c < 3; ++c) {
    if (!searched[c]) {
      out[static_cast<std::size_t>(c)] = kMarker;
      continue;
    }
    out[static_cast<std::size_t>(c)] = kBound;
    for (std::size_t row = 1; row < CUMG.size(); ++row) {
      const double height = std::sqrt(static_cast<double>(CUMG[row])) * shift[c] + CUMG[row];
      if (static_cast<float>(height - CHPR) <= SML) {
        out[static_cast<std::size_t>(c)] = kCrossing;
        break;
      }
    }
  }
  return out;
}

Kinds kinds_of(const drevok::Levels& r) { return {r.B_kind, r.BL_kind, r.BR_kind}; }

constexpr float kGMIN = 10.0f, kDI = 2.5f;

tables::Block block_of(const std::vector<float>& CUMG) {
  return tables::Block{52.5f, 13.25f, static_cast<int>(CUMG.size()), kGMIN, kDI, CUMG, CUMG};
}

// The value a curve of that kind must hold: the marker 1.0, or the last row's position.
void expect_value_of_kind(float value, ValueKind k, std::size_t N, const char* curve) {
  if (k == kMarker) {
    EXPECT_EQ(bits(value), bits(1.0f)) << curve << " " << hex(value);
  } else if (k == kBound) {
    const float last_row = static_cast<float>((static_cast<double>(N) - 0.5) * kDI + kGMIN);
    EXPECT_EQ(bits(value), bits(last_row)) << curve << " " << hex(value);
  }
}

struct KindCase {
  const char* name;
  std::vector<float> CUMG;
  float TMAX, PER;
  Kinds kinds;
};

const std::vector<float> kFalling = {100.0f, 50.0f, 20.0f, 5.0f, 1.0f};

const KindCase kKindCases[] = {
    {"threshold 10: three crossings", kFalling, 30.0f, 3.0f, {kCrossing, kCrossing, kCrossing}},
    {"threshold 20 met exactly by row 3", kFalling, 60.0f, 3.0f, {kCrossing, kCrossing, kCrossing}},
    {"threshold 300 above every curve: three markers", kFalling, 300.0f, 1.0f, {kMarker, kMarker, kMarker}},
    // Threshold 0.5: the curve below reaches 0 at the last row, the others stay above it.
    {"threshold 0.5 below the last count", kFalling, 1.0f, 2.0f, {kBound, kCrossing, kBound}},
    // PER above TMAX with whole counts: every curve ends above the threshold.
    {"last count 4, threshold 0.5", {100.0f, 50.0f, 20.0f, 5.0f, 4.0f}, 100.0f, 200.0f, {kBound, kBound, kBound}},
    // Threshold 95: the curve below starts under it (100 - 5 - 10), the others cross.
    {"curve below not searched", kFalling, 95.0f, 1.0f, {kCrossing, kMarker, kCrossing}},
    // Threshold 105: only the curve above starts over it, and crosses at row 2.
    {"only the curve above searched", kFalling, 105.0f, 1.0f, {kMarker, kMarker, kCrossing}},
    {"one row, threshold 105", {100.0f}, 105.0f, 1.0f, {kMarker, kMarker, kBound}},
    {"one row, threshold 10", {100.0f}, 30.0f, 3.0f, {kBound, kBound, kBound}},
    // Row 2 lies 2^-20 above the threshold 10, within SML: reached. 2^-19 is not.
    {"last row within SML above", {10.5f, 0x1.400002p+3f}, 30.0f, 3.0f, {kCrossing, kMarker, kBound}},
    {"last row just beyond SML above", {10.5f, 0x1.400004p+3f}, 30.0f, 3.0f, {kBound, kMarker, kBound}},
    // A curve that rises again after its crossing still crossed.
    {"curve rises again", {100.0f, 5.0f, 50.0f, 70.0f}, 30.0f, 3.0f, {kCrossing, kCrossing, kCrossing}},
    // Counts beyond the bound the fast path takes: the checked walk gives the kinds.
    {"counts beyond the tame bound", {3.0E38f, 1.0E38f, 5.0f}, 1.0E38f, 2.0f, {kCrossing, kCrossing, kCrossing}},
    {"counts beyond the tame bound, none reached", {3.0E38f, 2.0E38f, 1.0E38f}, 1.0E38f, 4.0f, {kBound, kBound, kBound}},
};

TEST(ValueKinds, EachKindInEachCurve) {
  for (const KindCase& c : kKindCases) {
    SCOPED_TRACE(c.name);
    const tables::Block block = block_of(c.CUMG);
    EXPECT_EQ(text(reference_kinds(c.CUMG, c.TMAX, c.PER)), text(c.kinds));
    const drevok::Levels r = drevok::BPER(block, c.TMAX, c.PER);
    EXPECT_EQ(text(kinds_of(r)), text(c.kinds));
    expect_value_of_kind(r.B, r.B_kind, c.CUMG.size(), "B");
    expect_value_of_kind(r.BL, r.BL_kind, c.CUMG.size(), "BL");
    expect_value_of_kind(r.BR, r.BR_kind, c.CUMG.size(), "BR");
  }
  // Every kind occurs in every curve.
  for (std::size_t curve = 0; curve < 3; ++curve)
    for (const ValueKind k : {kCrossing, kMarker, kBound}) {
      bool seen = false;
      for (const KindCase& c : kKindCases) seen |= c.kinds[curve] == k;
      EXPECT_TRUE(seen) << "curve " << curve << ": " << name(k);
    }
}

// The program's computation hands out the same kinds beside the values it writes, AF and
// AL values; without kinds asked for, the values are the same.
TEST(ValueKinds, ProgramComputationGivesTheKinds) {
  const tables::Description& d = drevok::description();
  for (const KindCase& c : kKindCases) {
    SCOPED_TRACE(c.name);
    const tables::Block block = block_of(c.CUMG);
    float values[tables::kMaxColumns], alone[tables::kMaxColumns];
    ValueKind kinds[tables::kMaxColumns];
    ASSERT_TRUE(d.compute(block, {c.TMAX, c.PER}, values, kinds));
    ASSERT_TRUE(d.compute(block, {c.TMAX, c.PER}, alone, nullptr));
    for (std::size_t k = 0; k < d.columns.size(); ++k) EXPECT_EQ(bits(values[k]), bits(alone[k])) << k;
    EXPECT_EQ(kinds[0], ValueKind::value);
    EXPECT_EQ(kinds[1], ValueKind::value);
    EXPECT_EQ(text({kinds[2], kinds[3], kinds[4]}), text(c.kinds));
  }
}

// BPER_many: each value of PER its own kinds, in one walk of the rows.
TEST(ValueKinds, SeveralValuesAtOnce) {
  const std::vector<float> PER = {3.0f, 0.1f, 2.0f, 200.0f, 1.0f, 0.3f, 0.5f, 3.0f};  // TMAX 30: thresholds 10, 300, ...
  const std::vector<float> CUMG = {100.0f, 50.0f, 20.0f, 5.0f, 1.0f};
  std::vector<drevok::Levels> out(PER.size());
  drevok::BPER_many(block_of(CUMG), 30.0f, PER, out);
  for (std::size_t k = 0; k < PER.size(); ++k)
    EXPECT_EQ(text(kinds_of(out[k])), text(reference_kinds(CUMG, 30.0f, PER[k]))) << "PER " << hex(PER[k]);
}

// Random blocks, mostly falling as real ones, against the reference; a block that faults
// has no kinds and is passed over.
TEST(ValueKinds, RandomBlocksAsTheReference) {
  std::mt19937_64 rng(37);
  auto uniform = [&](double lo, double hi) { return static_cast<float>(std::uniform_real_distribution<double>(lo, hi)(rng)); };
  int mismatches = 0, compared = 0;
  std::array<std::array<int, 5>, 3> seen{};  // per curve, per kind
  for (int n = 0; n < 4000; ++n) {
    std::vector<float> CUMG(1 + rng() % 12);
    float v = uniform(1.0, 600.0);
    for (float& x : CUMG) {
      x = v;
      v = rng() % 5 == 0 ? v : std::floor(v * uniform(0.1, 0.95));
    }
    if (rng() % 20 == 0) CUMG[0] = uniform(1.0E37, 3.0E38);
    const float TMAX = uniform(1.0, 200.0);
    std::vector<float> PER = {uniform(0.05, 3.0), uniform(0.5, 400.0)};  // thresholds above the counts, and below
    std::vector<drevok::Levels> many(PER.size());
    if (testing_support::fault_number([&] { drevok::BPER_many(block_of(CUMG), TMAX, PER, many); }) != 0) continue;
    for (std::size_t k = 0; k < PER.size(); ++k) {
      const Kinds want = reference_kinds(CUMG, TMAX, PER[k]);
      const Kinds one = kinds_of(drevok::BPER(block_of(CUMG), TMAX, PER[k]));
      ++compared;
      for (std::size_t c = 0; c < 3; ++c) ++seen[c][static_cast<std::size_t>(want[c])];
      if ((text(one) != text(want) || text(kinds_of(many[k])) != text(want)) && ++mismatches <= 10)
        ADD_FAILURE() << "TMAX " << hex(TMAX) << " PER " << hex(PER[k]) << " rows " << CUMG.size() << ": BPER "
                      << text(one) << ", BPER_many " << text(kinds_of(many[k])) << ", expected " << text(want);
    }
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(compared, 7000);
  for (std::size_t c = 0; c < 3; ++c)
    for (const ValueKind k : {kCrossing, kMarker, kBound}) EXPECT_GT(seen[c][static_cast<std::size_t>(k)], 100) << c << " " << name(k);
}

}  // namespace
