/*
 * Scans a block's rows in order and turns the count at the first one past the threshold into a
 * period, in double until the final store.
 */
#include "fanlir/interpolation.h"

#include "io/checked_math.h"

namespace fanlir {

std::optional<float> return_period(const tables::Block& block, float TMAX, float BALL) {
  const float SML = 1.0E-6f;
  const auto& GI = block.GI;
  const auto& CUMG = block.CUMG;
  for (int I = 1; I <= block.N; ++I) {
    const auto i = static_cast<std::size_t>(I - 1);
    const double difference = static_cast<double>(GI[i]) - BALL;
    io::check_storable(difference);
    if (difference < SML) continue;
    double s = CUMG[i];  // row 1: the assumed point before it has the same count
    if (I > 1) {
      // With GI 10, 20, CUMG 8, 4 and BALL 15: 4 * 5 / 10 + 4 = 6.
      const double a = static_cast<double>(CUMG[i - 1]) - CUMG[i];
      const double p = a * difference;
      const double c = static_cast<double>(GI[i]) - GI[i - 1];
      s = io::div(p, c) + CUMG[i];
    }
    return io::store(io::div(TMAX, s));
  }
  return std::nullopt;
}

}  // namespace fanlir
