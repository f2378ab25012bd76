#pragma once
// A unit whose file's content is kept in memory: loaded at the first read, written to
// the file only when the unit is closed (or salvaged at the end of a failed run). The
// scratch file, rewound and rewritten for every table line, is such a unit.
#include <algorithm>
#include <cassert>

#include "io/byte_image.h"
#include "io/platform.h"
#include "io/text_item.h"
#include "io/unit.h"

namespace io {

class MemoryUnit final : public Unit {
 public:
  // `created`: the open created the file, so the unit starts in the writing state.
  // `access` is what the open obtained; the unit refuses what the handle would.
  MemoryUnit(std::string name, int handle, bool created, Access access);

  // The file is cut at close only; a read-only file is refused as its cut would be.
  void begin_write() override;
  void put(std::string_view bytes) override {
    image_.append(bytes);
    dirty_ = true;
  }
  char* claim(std::size_t n) override {
    dirty_ = true;
    return image_.grow(n);
  }
  void rewind() override;
  void close() override;
  // Writes the image out: what a file unit would hold by then, so while writing only
  // the whole write blocks since the cut, the rest being a file unit's lost buffer.
  void salvage() noexcept override;
  MemoryUnit* as_memory_unit() noexcept override { return this; }

  // Makes the content the records of one text item (see text_item.h), as a rewind,
  // the item's write and a second rewind leave a unit: 6421 on a read-only file, else
  // the unit rewound and reading them. Costs one copy of the item. Precondition: the
  // item holds no CR or LF (a record read from a file never does), which would end its
  // records' data early when read back from a file.
  void hold_text_item(std::string_view item);
  // The next record while the content is the records of a held text item: full
  // records but the last, so their ends are known without a search. As next_record.
  bool next_item_record(std::string_view& data) {
    assert(holds_item_ && "the content is no longer a held text item");
    const std::size_t left = rend_ - rbeg_;
    if (left == 0) return next_record(data);  // the end of file, or a refused read
    const std::size_t n = std::min(kTextRecordData, left - 2);
    data = std::string_view(window_ + rbeg_, n);
    rbeg_ += n + 2;
    return true;
  }

  // A held text item as a record source for a read statement.
  struct HeldItem {
    MemoryUnit& unit;
    bool next_record(std::string_view& data) { return unit.next_item_record(data); }
    bool at_eof() const noexcept { return unit.at_eof(); }
    const std::string& name() const noexcept { return unit.name(); }
  };

 private:
  bool next_record_carried(std::string_view& data) override;
  // Opens the window on the image for reading from rbeg_.
  void open_window() noexcept;
  void load_image();
  void write_image(Statement statement);

  Access access_;
  ByteImage image_;     // the file's content
  bool loaded_;         // image_ holds the content (read from the file, or written)
  bool dirty_ = false;  // image_ differs from the file
  std::size_t cut_ = 0; // where the image was cut when writing began
  bool holds_item_ = false;  // image_ is exactly the records of one text item
};

}  // namespace io
