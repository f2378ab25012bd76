#pragma once
// The re-read of a text through a scratch unit: the text written to the unit as one
// free-format text item and its values read back in free format.
#include <span>
#include <string_view>

#include "io/console.h"
#include "io/free_format_reader.h"
#include "io/unit_table.h"

namespace io {

// The four statements themselves: rewind, the write of the text field of `width`
// columns that `record` fills (its first width characters, blank-filled), rewind, the read.
int reread_by_statements(UnitTable& units, Console& console, int unit, std::string_view record, std::size_t width,
                         std::span<float* const> vars, bool eof_branch);

// Rewinds the unit, writes the text field of `width` columns that `record` fills to it
// as one text item, rewinds it again and reads the values from it: returns as
// read_free_format, fails as those four statements would. A unit that can hold the
// field takes it without a write statement or a copy of its own, and its records are
// read without a search for their ends. Inline: every table line comes this way.
// Precondition: the record holds no CR or LF, as a record read from a file.
inline int reread_text_field(UnitTable& units, Console& console, int unit, std::string_view record, std::size_t width,
                             std::span<float* const> vars, bool eof_branch) {
  if (unit == kConsole || !units.at(unit).hold_text_field(record, width)) [[unlikely]]
    return reread_by_statements(units, console, unit, record, width, vars, eof_branch);
  return read_free_format(Unit::HeldItem{units.at(unit)}, vars, eof_branch);
}

// The same for a whole text: the field as wide as the text.
inline int reread_free_format(UnitTable& units, Console& console, int unit, std::string_view text,
                              std::span<float* const> vars, bool eof_branch) {
  return reread_text_field(units, console, unit, text, text.size(), vars, eof_branch);
}

}  // namespace io
