// What FANLIR's T is: a value interpolated, or not written (no class value lies SML or
// more above BALL, and the block gives no line). Crafted blocks give both kinds; the
// program's computation is compared with a small reference of the search rule written
// here, and with the kind expected of each block.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "fanlir/description.h"
#include "fanlir/interpolation.h"
#include "support/expected_reports.h"
#include "support/float_bits.h"

namespace {

using testing_support::bits;
using testing_support::hex;
using tables::ValueKind;

// The rule of the search, on its own: a row passes when its class value lies SML or more
// above BALL, the difference taken unrounded; a block with a passing row has a value.
ValueKind reference_kind(const std::vector<float>& GI, float BALL) {
  const double SML = 1.0E-6f;
  for (const float g : GI)
    if (static_cast<double>(g) - BALL >= SML) return ValueKind::value;
  return ValueKind::not_written;
}

struct KindCase {
  const char* name;
  std::vector<float> GI, CUMG;
  float BALL;
  ValueKind kind;
};

const std::vector<float> kGI = {12.5f, 15.0f, 17.5f, 20.0f, 22.5f, 25.0f};
const std::vector<float> kCUMG = {412.0f, 187.0f, 66.0f, 21.0f, 6.0f, 1.0f};
constexpr ValueKind kValue = ValueKind::value, kNotWritten = ValueKind::not_written;

const KindCase kKindCases[] = {
    {"between two rows", kGI, kCUMG, 21.0f, kValue},
    {"row 1 passing", kGI, kCUMG, 10.0f, kValue},
    {"beyond the last row", kGI, kCUMG, 30.0f, kNotWritten},
    {"on the last class value", kGI, kCUMG, 25.0f, kNotWritten},
    // 2 - 18 * 2^-24 lies more than SML below the last class value 2: it passes; 2 - 2^-20
    // lies less than SML below it: it does not.
    {"just beyond SML below the last class value", {1.0f, 2.0f}, {9.0f, 1.0f}, 0x1.ffffeep+0f, kValue},
    {"within SML below the last class value", {1.0f, 2.0f}, {9.0f, 1.0f}, 0x1.fffff0p+0f, kNotWritten},
    {"one row below BALL", {5.0f}, {3.0f}, 7.0f, kNotWritten},
    {"one row above BALL", {5.0f}, {3.0f}, 2.0f, kValue},
    // Only the first passing row counts; a later row below BALL again changes nothing.
    {"a later row below BALL", {1.0f, 9.0f, 2.0f}, {9.0f, 4.0f, 1.0f}, 5.0f, kValue},
    {"rows falling below BALL", {9.0f, 2.0f, 1.0f}, {9.0f, 4.0f, 1.0f}, 9.5f, kNotWritten},
};

// The program's computation: the kind of T beside AF and AL, whether it writes a line
// or not, and the same values without kinds asked for.
TEST(ValueKinds, ValueOrNotWritten) {
  const tables::Description& d = fanlir::description();
  const float TMAX = 1000.0f;
  for (const KindCase& c : kKindCases) {
    SCOPED_TRACE(c.name);
    const tables::Block block{52.25f, -13.5f, static_cast<int>(c.GI.size()), 0.0f, 0.0f, c.CUMG, c.GI};
    EXPECT_EQ(reference_kind(c.GI, c.BALL), c.kind);
    float values[tables::kMaxColumns], alone[tables::kMaxColumns];
    ValueKind kinds[tables::kMaxColumns] = {ValueKind::marker, ValueKind::marker, ValueKind::marker};
    const bool written = d.compute(block, {TMAX, c.BALL}, values, kinds);
    EXPECT_EQ(written, d.compute(block, {TMAX, c.BALL}, alone, nullptr));
    EXPECT_EQ(written, c.kind == kValue);
    EXPECT_EQ(kinds[0], kValue);
    EXPECT_EQ(kinds[1], kValue);
    EXPECT_EQ(kinds[2], c.kind);
    EXPECT_EQ(fanlir::period_kind(fanlir::return_period(block, TMAX, c.BALL)), c.kind);
    for (std::size_t k = 0; written && k < d.columns.size(); ++k) EXPECT_EQ(bits(values[k]), bits(alone[k])) << k;
  }
}

// Random blocks of rising class values against the reference, BALL often near a class value.
TEST(ValueKinds, RandomBlocksAsTheReference) {
  std::mt19937_64 rng(4137);
  auto uniform = [&](double lo, double hi) { return static_cast<float>(std::uniform_real_distribution<double>(lo, hi)(rng)); };
  const tables::Description& d = fanlir::description();
  int mismatches = 0, values = 0, not_written = 0;
  for (int n = 0; n < 4000; ++n) {
    const std::size_t N = 1 + rng() % 10;
    std::vector<float> GI(N), CUMG(N);
    float g = uniform(-5.0, 20.0), c = uniform(50.0, 5000.0);
    for (std::size_t i = 0; i < N; ++i) {
      GI[i] = g, CUMG[i] = c;
      g += uniform(0.1, 2.0);
      c = std::floor(c * uniform(0.2, 0.9)) + 1.0f;
    }
    float BALL = uniform(-10.0, 40.0);
    if (rng() % 3 == 0) BALL = std::nextafter(GI[rng() % N], rng() % 2 ? 1.0E9f : -1.0E9f);
    const tables::Block block{0.0f, 0.0f, static_cast<int>(N), 0.0f, 0.0f, CUMG, GI};
    float out[tables::kMaxColumns];
    ValueKind kinds[tables::kMaxColumns];
    const bool written = d.compute(block, {100.0f, BALL}, out, kinds);
    const ValueKind want = reference_kind(GI, BALL);
    (want == kValue ? values : not_written) += 1;
    if ((kinds[2] != want || written != (want == kValue)) && ++mismatches <= 10)
      ADD_FAILURE() << "BALL " << hex(BALL) << " last GI " << hex(GI.back()) << ": kind " << static_cast<int>(kinds[2]);
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(values, 1000);
  EXPECT_GT(not_written, 1000);
}

}  // namespace
