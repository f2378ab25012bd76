#pragma once
// What a computed value of a result line is, which the result file cannot show: a value
// found, DREVOK's marker, a lower bound, or a value the program writes no line for. The
// numbers are the status codes the tools hand out beside each value; 2 (a field of
// asterisks) is a result file's, not a computation's, and has no kind here.
#include <cstdint>

namespace tables {

enum class ValueKind : std::uint8_t {
  value = 0,        // AF, AL, DREVOK's crossing of the threshold, FANLIR's interpolated T
  marker = 1,       // DREVOK's marker 1.0: the curve was not searched
  lower_bound = 3,  // DREVOK: no row reaches the threshold; the last row's position
  not_written = 4,  // FANLIR: no class value lies at BALL or above; the block writes no line
};

}  // namespace tables
