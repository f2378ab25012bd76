#pragma once
// The threshold crossing search of the return-level program: BPER forms the threshold
// and decides which of the three curves need a search; CTOB runs one search.
#include <span>

namespace drevok {

// The class values at which the cumulative curve and the curves one square root below
// (BL) and above (BR) it fall to the threshold TMAX / PER; 1.0 for a curve that does
// not start more than SML above the threshold. Faults through the checked operations.
void BPER(const float& GMIN, const float& DI, std::span<const float> CUMG, const int& N, const float& TMAX,
          const float& PER, float& B, float& BL, float& BR);

// Walks the rows of the curve CUMG + K * sqrt(CUMG) and interpolates where it first
// comes within SML of the threshold CHPR. Without a crossing, B is the class position
// of the last row, a lower bound of the level sought.
void CTOB(const float& GMIN, const float& DI, std::span<const float> CUMG, const int& N, const float& CHPR,
          const float& SML, const int& K, float& B);

}  // namespace drevok
