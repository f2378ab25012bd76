#pragma once
// The records a free-format write makes of one text item: each a blank and up to 79 of
// the item's characters, on a file followed by CR LF. An item of 79 characters or more
// continues on further records, so 80 characters give two and the last record holds
// fewer than 79, maybe none.
#include <algorithm>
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

namespace text_item_detail {

// The records of a blank field of one full record's width (a table line's): a full
// record and one of a single column.
inline constexpr std::size_t kFullFieldSize = text_item_size(kTextRecordData);
inline constexpr char kBlankFullField[kFullFieldSize + 1] =
    "                                                                                \r\n  \r\n";
static_assert(sizeof kBlankFullField == kFullFieldSize + 1);

}  // namespace text_item_detail

// Places the records of the text field of `width` columns that `record` fills (its first
// width characters, blank-filled), CR LF after each, at out: text_item_size(width) bytes.
// Inline: the scratch unit takes every table line this way, in a field of one full
// record's width, which takes a copy of known length and one of the record.
inline void place_text_field(std::string_view record, std::size_t width, char* out) noexcept {
  if (width == kTextRecordData) {
    std::memcpy(out, text_item_detail::kBlankFullField, text_item_detail::kFullFieldSize);
    short_copy(out + 1, record.data(), std::min(record.size(), kTextColumns));
    if (record.size() > kTextColumns) out[kTextRecordData + 3] = record[kTextColumns];
    return;
  }
  short_fill(out, ' ', text_item_size(width));  // blanks wherever the record has no character
  const std::size_t chars = std::min(record.size(), width);
  for (std::size_t at = 0;; at += kTextColumns, out += kTextRecordData + 2) {
    const std::size_t n = std::min(width - at, kTextColumns);
    if (at < chars) short_copy(out + 1, record.data() + at, std::min(chars - at, n));
    out[n + 1] = '\r';
    out[n + 2] = '\n';
    if (n < kTextColumns) break;
  }
}

// Places the item's records, CR LF after each, at out: text_item_size(item.size()) bytes.
inline void place_text_item(std::string_view item, char* out) noexcept { place_text_field(item, item.size(), out); }

}  // namespace io
