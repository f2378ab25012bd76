#pragma once
// The return-period search: the first row at least SML above BALL, the count at BALL
// interpolated from it and the row before, and T = TMAX / count. Short upper-case names
// are the historical names of the program's variables.
#include <optional>

#include "tables/block.h"
#include "tables/value_kind.h"

namespace fanlir {

// T for the block, or nothing when no row lies SML or more above BALL. When row 1
// passes, a point before it with the count of row 1 is assumed: T = TMAX / CUMG(1).
// Faults through the checked operations.
std::optional<float> return_period(const tables::Block& block, float TMAX, float BALL);

// What return_period's result is: an interpolated value, or none, for which the program
// writes no line.
constexpr tables::ValueKind period_kind(const std::optional<float>& T) noexcept {
  return T ? tables::ValueKind::value : tables::ValueKind::not_written;
}

}  // namespace fanlir
