#pragma once
// A unit whose file is read and written through a block buffer: reads bring blocks of
// kReadBlockSize in, writes go out in blocks of kWriteBlockSize.
#include <cstdint>
#include <vector>

#include "io/unit.h"

namespace io {

inline constexpr std::size_t kReadBlockSize = 65536;

class FileUnit final : public Unit {
 public:
  // `created`: the open created the file, so the unit starts in the writing state.
  FileUnit(Platform& platform, std::string name, int handle, bool created);

  // A full buffer goes to the file first.
  void put(std::string_view bytes) override;
  char* claim(std::size_t n) override {
    if (wlen_ + n > kWriteBlockSize) return nullptr;
    wlen_ += n;
    return buf_.data() + wlen_ - n;
  }
  // Writes out what the buffer holds first.
  void rewind() override;

 private:
  // A file unit takes a text item only through a write statement.
  bool hold_new_text_field(std::string_view, std::size_t) override { return false; }

  bool next_record_carried(std::string_view& data) override;
  void start_writing() override;
  void write_out() override;
  // A file unit's buffer is lost with a failed run's end: nothing to do.
  void salvage_open() noexcept override {}
  std::int64_t position() const noexcept;
  bool refill();
  // A block write that fails cuts the file back to its last whole record, so that a
  // full disk never leaves half a line behind.
  void flush(Statement statement);

  std::vector<char> buf_;        // block last read, or bytes not yet written
  std::size_t wlen_ = 0;         // bytes waiting in buf_ while writing
  std::int64_t file_off_ = 0;    // the handle's offset in the file
  std::int64_t whole_end_ = 0;   // end of the last whole record known to be in the file
};

}  // namespace io
