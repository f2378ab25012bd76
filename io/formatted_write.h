#pragma once
// The formatted write: one record of values through a record layout, on a file unit.
#include <span>

#include "io/record_layout.h"
#include "io/unit_table.h"

namespace io {

void write_formatted(UnitTable& units, int unit, const RecordLayout& layout, std::span<const float> values);

}  // namespace io
