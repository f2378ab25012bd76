#include "io/free_format_writer.h"

#include <cstring>
#include <string>

#include "io/short_copy.h"

namespace io {
namespace {

constexpr std::size_t kTextColumns = 79;

// Splits the item into records (column 1 blank, up to 79 characters of text) and
// hands the text of each to `emit`; the last record holds fewer than 79, maybe none.
template <typename Emit>
void split_records(std::string_view item, Emit emit) {
  for (;;) {
    std::size_t n = item.size() >= kTextColumns ? kTextColumns : item.size();
    emit(item.substr(0, n));
    if (n < kTextColumns) break;
    item.remove_prefix(n);
  }
}

}  // namespace

void write_file_record(UnitTable& units, int unit, std::string_view record) {
  Unit& c = units.at(unit);
  c.begin_write();
  c.put(record);
  c.put("\r\n");
}

void write_text_item(UnitTable& units, Console& console, int unit, std::string_view item) {
  if (unit == kConsole) {
    std::string record;
    split_records(item, [&](std::string_view text) {
      record.assign(1, ' ');
      record.append(text);
      console.write_record(record);
    });
    return;
  }
  Unit& c = units.at(unit);
  c.begin_write();
  split_records(item, [&](std::string_view text) {
    char* const r = c.claim(text.size() + 3);
    if (!r) {
      c.put(" ");
      c.put(text);
      c.put("\r\n");
      return;
    }
    r[0] = ' ';
    short_copy(r + 1, text.data(), text.size());
    r[text.size() + 1] = '\r';
    r[text.size() + 2] = '\n';
  });
}

}  // namespace io
