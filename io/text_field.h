#pragma once
// The text-field read: one record into a fixed-width character field.
#include <span>

#include "io/unit_table.h"

namespace io {

// Reads one record of the unit into `field` (width = length): its first characters up
// to the first CR or LF, blank-filled; the rest of the record is skipped. Returns 0,
// or -1 at end of file when the caller has an end-of-file branch (the field unchanged).
int read_text_field(UnitTable& units, int unit, std::span<char> field, bool eof_branch);

}  // namespace io
