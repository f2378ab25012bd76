/*
 * Turns text into records for a file unit or the console; on a unit, begin_write comes before the
 * first byte is put or claimed.
 */
#include "io/free_format_writer.h"

#include <string>

#include "io/text_item.h"

namespace io {

void write_file_record(UnitTable& units, int unit, std::string_view record) {
  Unit& c = units.at(unit);
  c.begin_write();
  c.put(record);
  c.put("\r\n");
}

void write_text_item(UnitTable& units, Console& console, int unit, std::string_view item) {
  if (unit == kConsole) {
    std::string record;
    for_each_text_record(item, [&](std::string_view text) {
      record.assign(1, ' ');
      record.append(text);
      console.write_record(record);
    });
    return;
  }
  Unit& c = units.at(unit);
  c.begin_write();
  // When claim gives null, the same records go out piece by piece through put.
  if (char* const r = c.claim(text_item_size(item.size()))) return place_text_item(item, r);
  for_each_text_record(item, [&](std::string_view text) {
    c.put(" ");
    c.put(text);
    c.put("\r\n");
  });
}

}  // namespace io
