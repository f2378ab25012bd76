#pragma once
// The records a free-format write makes of one text item: each a blank and up to 79 of
// the item's characters, on a file followed by CR LF. An item of 79 characters or more
// continues on further records, so 80 characters give two and the last record holds
// fewer than 79, maybe none.
#include <cstddef>
#include <cstring>
#include <string_view>

#include "io/short_copy.h"

namespace io {

inline constexpr std::size_t kTextColumns = 79;
// The data of a full record: the blank and 79 characters.
inline constexpr std::size_t kTextRecordData = kTextColumns + 1;

// Hands the item's characters of each record, in order, to `emit`.
template <typename Emit>
void for_each_text_record(std::string_view item, Emit emit) {
  for (;;) {
    std::size_t n = item.size() >= kTextColumns ? kTextColumns : item.size();
    emit(item.substr(0, n));
    if (n < kTextColumns) break;
    item.remove_prefix(n);
  }
}

// Bytes the records of an item of n characters take on a file.
constexpr std::size_t text_item_size(std::size_t n) noexcept { return n + 3 * (n / kTextColumns + 1); }

// Places the item's records, CR LF after each, at out: text_item_size(item.size())
// bytes. Inline: the scratch unit takes every table line this way.
inline void place_text_item(std::string_view item, char* out) noexcept {
  const char* p = item.data();
  std::size_t left = item.size();
  // Full records: a copy of known length, which the compiler makes a few plain moves.
  for (; left >= kTextColumns; left -= kTextColumns, p += kTextColumns, out += kTextColumns + 3) {
    out[0] = ' ';
    std::memcpy(out + 1, p, kTextColumns);
    out[kTextColumns + 1] = '\r';
    out[kTextColumns + 2] = '\n';
  }
  out[0] = ' ';
  short_copy(out + 1, p, left);
  out[left + 1] = '\r';
  out[left + 2] = '\n';
}

}  // namespace io
