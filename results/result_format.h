#pragma once
// Result lines as the programs write them, through their own record layouts.
#include <span>
#include <string>

#include "tables/description.h"

namespace results {

// The bytes of the program's result line for the values (one per column), its CR LF
// included, appended to `out`. Precondition: one finite value per column.
void append_result_line(const tables::Description& program, std::span<const float> values, std::string& out);

}  // namespace results
