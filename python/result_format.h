#pragma once
// Result lines as the programs write them, through their own record layouts.
#include <span>
#include <string>

namespace gstpy {

// The bytes of the result line of DREVOK (five values: AF, AL, B, BL, BR) or FANLIR
// (three: AF, AL, T), its CR LF included, appended to `out`. Precondition: 3 or 5
// finite values.
void append_result_line(std::span<const float> values, std::string& out);

}  // namespace gstpy
