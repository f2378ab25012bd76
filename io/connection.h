#pragma once
// One connected unit: the file handle, its block buffer, the position and the
// reading / writing and end-of-file states. Records are read and written here.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "io/byte_image.h"
#include "io/line_end.h"
#include "io/platform.h"
#include "io/run_error.h"

namespace io {

// Bytes moved per block read; writes go out in blocks of kWriteBlockSize.
inline constexpr std::size_t kReadBlockSize = 65536;
inline constexpr std::size_t kWriteBlockSize = 1024;

class Connection {
 public:
  // `in_memory`: the file's content is kept in memory and written to the file only
  // when the connection is closed (used for the scratch file, rewound twice per line).
  // `access` is what the open obtained; an in-memory unit refuses what the handle would.
  Connection(std::string name, int handle, bool created, bool in_memory, Access access = Access::read_write);
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  const std::string& name() const noexcept { return name_; }
  bool at_eof() const noexcept { return eof_; }
  bool writing() const noexcept { return writing_; }

  // Takes the next record; `data` is its bytes up to the first CR or LF, valid until
  // the next call. The byte after them is readable and is the record's terminator,
  // CR, LF or NUL, so scanners may run up to it unchecked. False at end of file,
  // which sets the end-of-file state.
  // A read failure raises 6500 (statement read).
  // Inline for a record that lies whole in the bytes at hand; the rest out of line.
  bool next_record(std::string_view& data) {
    const bool ready = !writing_ && (!in_memory_ || (image_loaded_ && access_ != Access::write_only));
    if (!ready) return next_record_carried(data);
    const char* const b = base() + rbeg_;
    const std::size_t n = rend_ - rbeg_;
    const LineEnd end = find_line_end(b, n);
    if (end.lf == n) return next_record_carried(data);
    data = std::string_view(b, end.data);
    rbeg_ += end.lf + 1;
    return true;
  }

  // Starts a write statement: 6405 at a set end-of-file state; otherwise, when not
  // yet writing, the file is cut at the position and the unit starts writing.
  // A block write that fails cuts the file back to its last whole record, so that a
  // full disk never leaves half a line behind.
  void begin_write();
  // Places bytes of the current write statement; a full buffer goes to the file first.
  void put(std::string_view bytes) {
    if (!in_memory_) return put_blocks(bytes);
    image_.append(bytes);
    image_dirty_ = true;
  }

  // Room for n more bytes of the current write statement, for the caller to fill;
  // nullptr when the bytes must go through put (a file's block buffer is full).
  char* claim(std::size_t n) {
    if (in_memory_) {
      image_dirty_ = true;
      return image_.grow(n);
    }
    if (wlen_ + n > kWriteBlockSize) return nullptr;
    wlen_ += n;
    return buf_.data() + wlen_ - n;
  }

  // Positions at the start of the file; writes out what the buffer holds first.
  void rewind() {
    if (!in_memory_) return rewind_file();
    writing_ = false;
    eof_ = false;
    rbeg_ = 0;
    rend_ = image_.size();
  }
  // Writes out the buffer and releases the handle; the file stays. Idempotent.
  void close();
  // Writes an in-memory image out without reporting; for the end of a failed run. The
  // file gets what a normal unit would hold by then: while writing, only the whole
  // blocks written since the cut, the rest being its lost buffer.
  void salvage() noexcept;

 private:
  const char* base() const noexcept { return in_memory_ ? image_.data() : buf_.data(); }
  bool next_record_carried(std::string_view& data);
  void put_blocks(std::string_view bytes);
  void rewind_file();
  std::int64_t position() const noexcept;
  bool refill();
  void flush(Statement statement);
  void load_image();
  void write_image(Statement statement);
  [[noreturn]] void fail_write(int error, Statement statement);

  std::string name_;
  int handle_;
  bool in_memory_;
  Access access_;
  bool writing_;
  bool eof_ = false;
  bool open_ = true;

  std::vector<char> buf_;        // block last read, or bytes not yet written
  std::size_t rbeg_ = 0;         // unread bytes of the block: [rbeg_, rend_)
  std::size_t rend_ = 0;
  std::size_t wlen_ = 0;         // bytes waiting in buf_ while writing
  std::int64_t file_off_ = 0;    // the handle's offset in the file
  std::int64_t whole_end_ = 0;   // end of the last whole record known to be in the file
  std::string line_;             // a record that straddles blocks

  ByteImage image_;              // in-memory mode: the file's content
  bool image_loaded_ = false;
  bool image_dirty_ = false;
  std::size_t image_cut_ = 0;    // where the image was cut when writing began
};

}  // namespace io
