#pragma once
// Coordinates as a user joins them: the double nearest the decimal a file gives for a
// float32 (46.475, not 46.474998474121094), so that merges with float64 tables and
// selections by the written value find it.
#include <span>
#include <vector>

namespace gstpy {

// The double nearest the shortest decimal that reads back as f: the file's own decimal
// for a result file's four decimals, and for a table file's header of up to six digits.
// It rounds back to f as float32; NaN stays NaN.
double decimal_double(float f) noexcept;

// decimal_double of each entry.
std::vector<double> decimal_doubles(std::span<const float> v);

}  // namespace gstpy
