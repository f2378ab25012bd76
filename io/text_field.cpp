/*
 * Clips the record to the field's width, so the blank count cannot wrap: 5 characters in 8 columns
 * leave 3 blanks.
 */
#include "io/text_field.h"

#include <algorithm>

#include "io/short_copy.h"

namespace io {

int read_text_field(UnitTable& units, int unit, std::span<char> field, bool eof_branch) {
  std::string_view data;
  if (read_text_record(units, unit, data, eof_branch) < 0) return -1;
  std::size_t n = std::min(field.size(), data.size());
  short_copy(field.data(), data.data(), n);
  short_fill(field.data() + n, ' ', field.size() - n);
  return 0;
}

}  // namespace io
