#include "io/formatted_write.h"

#include <string>

#include "io/free_format_writer.h"

namespace io {

void write_formatted(UnitTable& units, int unit, const RecordLayout& layout, std::span<const float> values) {
  static std::string record;  // reused: no allocation per line
  format_record(layout, values, record);
  write_file_record(units, unit, record);
}

}  // namespace io
