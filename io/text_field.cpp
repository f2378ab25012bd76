#include "io/text_field.h"

#include <algorithm>

#include "io/record_read.h"
#include "io/short_copy.h"

namespace io {

int read_text_field(UnitTable& units, int unit, std::span<char> field, bool eof_branch) {
  Unit& c = units.at(unit);
  std::string_view data;
  if (!read_may_start(c, eof_branch) || !next_record_or_eof(c, data, eof_branch)) return -1;
  std::size_t n = std::min(field.size(), data.size());
  short_copy(field.data(), data.data(), n);
  short_fill(field.data() + n, ' ', field.size() - n);
  return 0;
}

}  // namespace io
