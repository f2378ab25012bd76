#pragma once
// The text-field read: one record into a fixed-width character field.
#include <span>
#include <string_view>

#include "io/record_read.h"
#include "io/unit_table.h"

namespace io {

// Reads one record of the unit into `field` (width = length): its first characters up
// to the first CR or LF, blank-filled; the rest of the record is skipped. Returns 0,
// or -1 at end of file when the caller has an end-of-file branch (the field unchanged).
int read_text_field(UnitTable& units, int unit, std::span<char> field, bool eof_branch);

// The same read without the copy: `record` is the record's characters up to the first
// CR or LF, valid until the unit's next statement, the field being its first
// characters, blank-filled. Inline: every table line comes this way.
inline int read_text_record(UnitTable& units, int unit, std::string_view& record, bool eof_branch) {
  Unit& c = units.at(unit);
  if (!read_may_start(c, eof_branch) || !next_record_or_eof(c, record, eof_branch)) return -1;
  return 0;
}

}  // namespace io
