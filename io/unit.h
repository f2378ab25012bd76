#pragma once
// A connected unit: the record interface that read and write statements use, whatever
// keeps the file's bytes. A FileUnit reads and writes its file through a block buffer;
// a MemoryUnit keeps the whole content in memory until it is closed.
#include <cstddef>
#include <string>
#include <string_view>

#include "io/line_end.h"
#include "io/run_error.h"

namespace io {

class MemoryUnit;

class Unit {
 public:
  Unit(const Unit&) = delete;
  Unit& operator=(const Unit&) = delete;
  // Releases the handle without writing anything out (close writes).
  virtual ~Unit();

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
    const char* const b = window_ + rbeg_;
    const std::size_t n = rend_ - rbeg_;
    const LineEnd end = find_line_end(b, n);
    if (end.lf == n) return next_record_carried(data);
    data = std::string_view(b, end.data);
    rbeg_ += end.lf + 1;
    return true;
  }

  // Starts a write statement: 6405 at a set end-of-file state; otherwise, when not
  // yet writing, the file is cut at the position and the unit starts writing.
  virtual void begin_write() = 0;
  // Places bytes of the current write statement.
  virtual void put(std::string_view bytes) = 0;
  // Room for n more bytes of the current write statement, for the caller to fill;
  // nullptr when the bytes must go through put.
  virtual char* claim(std::size_t n) = 0;
  // Positions at the start of the file, in the reading state, end-of-file state clear.
  virtual void rewind() = 0;
  // Writes out what the unit holds and releases the handle; the file stays. Idempotent.
  virtual void close() = 0;
  // After a failed close elsewhere at the end of a run: writes out, without reporting,
  // what must reach the file even then.
  virtual void salvage() noexcept = 0;
  // The unit as a memory unit, or nullptr.
  virtual MemoryUnit* as_memory_unit() noexcept { return nullptr; }

 protected:
  Unit(std::string name, int handle, bool writing);

  // A record that does not lie whole in the window, or any record while the window
  // is empty.
  virtual bool next_record_carried(std::string_view& data) = 0;

  // Appends bytes to the record being carried; 6700 when memory runs out, so that the
  // end of the run still writes the other units out.
  void carry(const char* bytes, std::size_t n);
  // The carried record's data, up to its first CR; its string's NUL ends it.
  std::string_view carried() const noexcept { return std::string_view(line_).substr(0, find_line_end(line_.data(), line_.size()).data); }
  // Releases the handle; a failure is reported as the close's write failure.
  void close_handle();
  [[noreturn]] void fail_write(int error, Statement statement) const;

  std::string name_;
  int handle_;
  bool open_ = true;
  bool writing_;
  bool eof_ = false;

  // The bytes at hand for reading: [rbeg_, rend_) of window_. Empty whenever a record
  // must come through next_record_carried.
  const char* window_ = nullptr;
  std::size_t rbeg_ = 0;
  std::size_t rend_ = 0;
  std::string line_;  // a carried record
};

}  // namespace io
