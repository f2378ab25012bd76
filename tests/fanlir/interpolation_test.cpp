// The return period of one block: the passing row, the interpolated count and T, to the bit.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fanlir/interpolation.h"
#include "io/run_error.h"
#include "support/expected_reports.h"
#include "support/float_bits.h"

namespace {

using testing_support::bits;
using testing_support::hex;

std::string show(std::optional<float> v) { return v ? hex(*v) : std::string("no line"); }

bool same(std::optional<float> a, std::optional<float> b) {
  if (!a || !b) return a.has_value() == b.has_value();
  return bits(*a) == bits(*b);
}

std::optional<float> period(const std::vector<float>& GI, const std::vector<float>& CUMG, float TMAX, float BALL) {
  const tables::Block block{52.25f, -13.5f, static_cast<int>(GI.size()), 0.0f, 0.0f, CUMG, GI};
  return fanlir::return_period(block, TMAX, BALL);
}

const std::vector<float> kGI = {12.5f, 15.0f, 17.5f, 20.0f, 22.5f, 25.0f};
const std::vector<float> kCUMG = {412.0f, 187.0f, 66.0f, 21.0f, 6.0f, 1.0f};

struct Case {
  const char* name;
  std::vector<float> GI, CUMG;
  float TMAX, BALL;
  std::optional<float> T;
};

const Case kCases[] = {
    {"between rows 4 and 5", kGI, kCUMG, 1000.0f, 21.0f, 0x1.0aaaaap+6f},  // s 15, T 66.666664
    // BALL stored as 23.700000763: s 3.5999985, T 277.77789.
    {"between rows 5 and 6", kGI, kCUMG, 1000.0f, 23.7f, 0x1.15c724p+8f},
    // Row 5 gives a difference of 0 and fails; s is row 5's count 6.
    {"on a class value", kGI, kCUMG, 1000.0f, 22.5f, 0x1.4d5556p+7f},
    {"on the first class value", kGI, kCUMG, 1000.0f, 12.5f, 0x1.36adfcp+1f},
    {"beyond the last row", kGI, kCUMG, 1000.0f, 30.0f, std::nullopt},
    {"on the last class value", kGI, kCUMG, 1000.0f, 25.0f, std::nullopt},
    // Row 1 passes: the assumed point before it has row 1's count, T = 1000 / 412.
    {"row 1 passing", kGI, kCUMG, 1000.0f, 10.0f, 0x1.36adfcp+1f},
    // 12.499999 lies less than SML below GI(1): row 2 passes, s 412.00009, T 2.4271839.
    {"just below the first class value", kGI, kCUMG, 1000.0f, 12.499999f, 0x1.36adf6p+1f},
    // GI(1) lies exactly SML above BALL: row 1 passes.
    {"exactly SML above", {1.0E-6f, 1.0f}, {4.0f, 2.0f}, 1000.0f, 0.0f, 250.0f},
    // The difference SML - 1.0E-20 is tested as formed, not as stored (it stores as SML):
    // row 1 fails and row 2 passes.
    {"difference tested unrounded", {1.0E-6f, 1.0f}, {4.0f, 2.0f}, 1000.0f, 1.0E-20f, 0x1.f3fff0p+7f},
    {"table reader's worked block", {11.25f, 13.75f, 16.25f, 18.75f, 21.25f}, {100.0f, 50.0f, 20.0f, 5.0f, 1.0f},
     1000.0f, 17.0f, 0x1.021084p+6f},  // s 15.5, T 64.516129
    // s = 9.900000334 is used unrounded: T 101.01010131 (rounding s first gives 0x1.940a56p+6).
    {"unrounded count", {0.5f, 1.5f, 2.5f, 3.5f, 4.5f}, {50.0f, 30.0f, 12.0f, 5.0f, 2.0f}, 1000.0f, 2.8f,
     0x1.940a58p+6f},
    {"negative count", {1.0f, 2.0f}, {0.0f, -160.0f}, 1000.0f, 1.5f, -12.5f},
    // Row 2 passes; row 3 lies below BALL again and is not looked at.
    {"first passing row only", {1.0f, 3.0f, 2.0f}, {30.0f, 10.0f, 50.0f}, 1000.0f, 2.5f, 0x1.0aaaaap+6f},
    {"one row, passing", {5.0f}, {4.0f}, 1000.0f, 4.0f, 250.0f},
    {"one row, not passing", {5.0f}, {4.0f}, 1000.0f, 6.0f, std::nullopt},
};

TEST(ReturnPeriod, Blocks) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::optional<float> T = period(c.GI, c.CUMG, c.TMAX, c.BALL);
    EXPECT_TRUE(same(T, c.T)) << "got " << show(T) << ", expected " << show(c.T);
  }
}

using testing_support::fault_number;

TEST(ReturnPeriod, ArithmeticFaults) {
  struct {
    const char* name;
    std::vector<float> GI, CUMG;
    float TMAX, BALL;
    int number;
  } const cases[] = {
      {"both counts zero", {1.0f, 2.0f}, {0.0f, 0.0f}, 1000.0f, 1.5f, io::err::fp_divide_by_zero},
      {"both counts zero, TMAX zero", {1.0f, 2.0f}, {0.0f, 0.0f}, 0.0f, 1.5f, io::err::fp_invalid},
      {"count interpolates to zero", {1.0f, 2.0f}, {10.0f, -10.0f}, 1000.0f, 1.5f, io::err::fp_divide_by_zero},
      {"row 1 passing with count zero", {5.0f}, {0.0f}, 1000.0f, 4.0f, io::err::fp_divide_by_zero},
      {"row 1 passing with count zero, TMAX zero", {5.0f}, {0.0f}, 0.0f, 4.0f, io::err::fp_invalid},
      {"T beyond the single range", {5.0f}, {0.5f}, 3.0E38f, 4.0f, io::err::fp_overflow},
      {"T beyond the single range from a tiny count", {1.0f, 2.0f}, {2.0E-30f, 0.0f}, 1.0E10f, 1.5f,
       io::err::fp_overflow},
      {"difference beyond the single range", {3.0E38f}, {1.0f}, 1000.0f, -3.0E38f, io::err::fp_overflow},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fault_number([&] { period(c.GI, c.CUMG, c.TMAX, c.BALL); }), c.number);
  }
}

}  // namespace
