/*
 * Replays the re-read as ordinary statements, for a unit that cannot take the field directly.
 */
#include "io/text_reread.h"

#include <string>

#include "io/free_format_writer.h"

namespace io {

int reread_by_statements(UnitTable& units, Console& console, int unit, std::string_view record, std::size_t width,
                         std::span<float* const> vars, bool eof_branch) {
  std::string field(record.substr(0, width));
  field.resize(width, ' ');
  // For the console this raises 6403 before anything is written.
  units.rewind(unit);
  write_text_item(units, console, unit, field);
  units.rewind(unit);
  return read_free_format(units, unit, vars, eof_branch);
}

}  // namespace io
