#pragma once
// Fixed-point rendering of one single-precision value in a field of w columns with d decimals.

namespace io {

// Writes exactly w bytes to out: the value rounded as the result files require
// (exact decimal value rounded half up to 17 significant digits, then half up to
// E + d digits, at most 7 significant, zeros beyond), right-aligned; w asterisks
// when the text does not fit. Precondition: v is finite, 1 <= w <= 64, 0 <= d < w.
void render_fixed_field(float v, int w, int d, char* out) noexcept;

}  // namespace io
