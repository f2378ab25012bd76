#pragma once
// A unit whose file's content is kept in memory: loaded at the first read, written to
// the file only when the unit is closed (or salvaged at the end of a failed run). The
// scratch file, rewound and rewritten for every table line, is such a unit.
#include "io/byte_image.h"
#include "io/platform.h"
#include "io/unit.h"

namespace io {

class MemoryUnit final : public Unit {
 public:
  // `created`: the open created the file, so the unit starts in the writing state.
  // `access` is what the open obtained; the unit refuses what the handle would.
  MemoryUnit(Platform& platform, std::string name, int handle, bool created, Access access);

  void put(std::string_view bytes) override {
    image_.append(bytes);
    dirty_ = true;
  }
  char* claim(std::size_t n) override {
    dirty_ = true;
    return image_.grow(n);
  }
  void rewind() override;

 private:
  // Costs one copy of the record; 6421 on a read-only file, after the first rewind.
  bool hold_new_text_field(std::string_view record, std::size_t width) override;
  bool next_record_carried(std::string_view& data) override;
  // The file is cut at close only; a read-only file is refused as its cut would be.
  void start_writing() override;
  void write_out() override { write_image(Statement::close); }
  // Writes the image out: what a file unit would hold by then, so while writing only
  // the whole write blocks since the cut, the rest being a file unit's lost buffer.
  void salvage_open() noexcept override;
  // Opens the window on the image for reading from rbeg_.
  void open_window() noexcept;
  void load_image();
  void write_image(Statement statement);

  Access access_;
  ByteImage image_;     // the file's content
  bool loaded_;         // image_ holds the content (read from the file, or written)
  bool dirty_ = false;  // image_ differs from the file
  std::size_t cut_ = 0; // where the image was cut when writing began
};

}  // namespace io
