#include "io/text_reread.h"

#include "io/free_format_writer.h"

namespace io {

int reread_by_statements(UnitTable& units, Console& console, int unit, std::string_view text,
                         std::span<float* const> vars, bool eof_branch) {
  units.rewind(unit);
  write_text_item(units, console, unit, text);
  units.rewind(unit);
  return read_free_format(units, unit, vars, eof_branch);
}

}  // namespace io
