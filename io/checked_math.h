#pragma once
// Checked arithmetic: the operations that can fault, each checking its operands or
// result instead of relying on traps. Statements compute in double and store floats.
#include <cmath>
#include <limits>

#include "io/run_error.h"

namespace io {

// a / b; a zero divisor faults: 6101 when a is zero too, else 6103.
inline double div(double a, double b) {
  if (b == 0.0) raise_fault(a == 0.0 ? err::fp_invalid : err::fp_divide_by_zero);
  return a / b;
}

// The square root; a negative operand faults (6201); the root of -0 is +0.
inline double sqrt(double x) {
  if (x > 0.0) return std::sqrt(x);  // the usual case, one test
  if (x < 0.0) raise_fault(err::sqrt_domain);
  return x == 0.0 ? 0.0 : x;          // +0 for either zero; a NaN stays NaN
}

// Rounds to single precision for storing; a NaN faults (6101), a result beyond the
// single-precision range faults (6104).
inline float store(double x) {
  const float f = static_cast<float>(x);
  if (!(std::fabs(f) <= std::numeric_limits<float>::max())) {  // NaN or infinite: one test
    if (std::isnan(x)) raise_fault(err::fp_invalid);
    raise_fault(err::fp_overflow);
  }
  return f;
}

// Faults exactly as storing x would, for a value that is stored only to meet that
// check and never read again.
inline void check_storable(double x) { static_cast<void>(store(x)); }

}  // namespace io
