#pragma once
// The threshold crossing search of the return-level program. The routines and variables
// keep their historical short upper-case names: BPER (the return levels of one block)
// forms the threshold and decides which of the three curves need a search; CTOB (one
// curve's crossing) runs one search.
#include <span>

#include "tables/block.h"
#include "tables/value_kind.h"

namespace drevok {

// The value BPER gives a curve it does not search: no level.
inline constexpr float kNoLevel = 1.0f;

// The class values of one block's three curves at the threshold.
struct Levels {
  float B;   // the cumulative curve
  float BL;  // one square root below it
  float BR;  // one square root above it
  // What each value is: a crossing (value), the marker kNoLevel (the curve was not
  // searched), or the last row's position where no row reaches the threshold (lower_bound).
  tables::ValueKind B_kind = tables::ValueKind::marker, BL_kind = tables::ValueKind::marker,
                    BR_kind = tables::ValueKind::marker;
};

// The class values at which the block's cumulative curve and the curves one square root
// below and above it fall to the threshold TMAX / PER; kNoLevel for a curve that does
// not start more than SML above the threshold. Faults through the checked operations.
Levels BPER(const tables::Block& block, float TMAX, float PER);

// BPER for each value of PER in turn, into out (of PER's size): each entry as BPER gives
// it, and a fault where the first value to fault in a loop of BPER faults, with its code
// (out then holds no result). The row each curve's search starts at is found for all the
// values in one walk of the block's rows, so that several values cost little more than one.
void BPER_many(const tables::Block& block, float TMAX, std::span<const float> PER, std::span<Levels> out);

// Walks the rows of the curve CUMG + K * sqrt(CUMG) and interpolates where it first
// comes within SML of the threshold CHPR. Without a crossing, the class position of the
// last row, a lower bound of the level sought.
float CTOB(float GMIN, float DI, std::span<const float> CUMG, float CHPR, float SML, int K);

}  // namespace drevok
