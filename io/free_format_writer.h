#pragma once
// The free-format write of one text item, and the end of records on file units.
#include <string_view>

#include "io/console.h"
#include "io/unit_table.h"

namespace io {

// Writes the item as records of a blank in column 1 and up to 79 characters each;
// an item of 79 or more characters continues on further records (80 characters give
// two records). To the console when unit is kConsole.
void write_text_item(UnitTable& units, Console& console, int unit, std::string_view item);

// Writes one record's characters followed by CR LF on a file unit.
void write_file_record(UnitTable& units, int unit, std::string_view record);

}  // namespace io
