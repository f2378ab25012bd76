#pragma once
// A connected unit: the record interface that read and write statements use, whatever
// keeps the file's bytes. The guards of every statement live here; each kind of unit
// supplies how its bytes move.
#include <algorithm>
#include <cassert>
#include <cstddef>
#include <string>
#include <string_view>

#include "io/line_end.h"
#include "io/platform.h"
#include "io/run_error.h"
#include "io/text_item.h"

namespace io {

// Records written to a file reach it in blocks of this many bytes; a failed run's end
// loses the bytes of a block not yet full.
inline constexpr std::size_t kWriteBlockSize = 1024;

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
  void begin_write() {
    if (eof_) raise(err::eof_state, Statement::write, name_);
    if (writing_) return;
    start_writing();
    writing_ = true;
  }
  // Places bytes of the current write statement.
  virtual void put(std::string_view bytes) = 0;
  // Room for n more bytes of the current write statement, for the caller to fill;
  // nullptr when the bytes must go through put.
  virtual char* claim(std::size_t n) = 0;
  // Positions at the start of the file, in the reading state, end-of-file state clear.
  virtual void rewind() = 0;
  // Writes out what the unit holds and releases the handle; the file stays. Idempotent.
  void close();
  // After a failed close elsewhere at the end of a run: writes out, without reporting,
  // what must reach the file even then.
  void salvage() noexcept {
    if (open_) salvage_open();
  }

  // Makes the content the records of one text item (see text_item.h), as a rewind,
  // the item's write and a second rewind leave a unit, without a write statement:
  // true then, the unit rewound and reading them; false, with nothing done, from a
  // unit that takes a text item only through those statements. Fails as they would.
  // The item is the text field of `width` columns that `record` fills: its first
  // width characters, blank-filled.
  // Precondition: the record holds no CR or LF (a record read from a file never does),
  // which would end its records' data early when read back from a file.
  // Inline where the unit holds a field of that width already and can read it: the
  // new one takes its room, which the unit has kept (held_).
  bool hold_text_field(std::string_view record, std::size_t width) {
    if (held_ == nullptr || width != held_width_) return hold_new_text_field(record, width);
    place_text_field(record, width, held_);
    restart_reading();
    window_ = held_;
    rend_ = text_item_size(width);
    return true;
  }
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
    Unit& unit;
    bool next_record(std::string_view& data) { return unit.next_item_record(data); }
    bool at_eof() const noexcept { return unit.at_eof(); }
    const std::string& name() const noexcept { return unit.name(); }
  };

 protected:
  // The unit works its handle through `platform`, the one that opened it.
  Unit(Platform& platform, std::string name, int handle, bool writing);

  // hold_text_field for a unit that does not keep the room of a field of that width.
  virtual bool hold_new_text_field(std::string_view record, std::size_t width) = 0;

  // A record that does not lie whole in the window, or any record while the window
  // is empty.
  virtual bool next_record_carried(std::string_view& data) = 0;
  // Cuts the file at the position, for a unit entering the writing state.
  virtual void start_writing() = 0;
  // Writes out what the unit holds, before its close releases the handle.
  virtual void write_out() = 0;
  // As salvage, on a unit still open.
  virtual void salvage_open() noexcept = 0;

  // The state every rewind leaves: reading, end-of-file state clear, no bytes at hand.
  void restart_reading() noexcept {
    writing_ = false;
    eof_ = false;
    rbeg_ = 0;
    rend_ = 0;
  }
  // Appends bytes to the record being carried; 6700 when memory runs out, so that the
  // end of the run still writes the other units out.
  void carry(const char* bytes, std::size_t n);
  // The carried record's data, up to its first CR; its string's NUL ends it.
  std::string_view carried() const noexcept { return std::string_view(line_).substr(0, find_line_end(line_.data(), line_.size()).data); }
  [[noreturn]] void fail_write(int error, Statement statement) const;

  Platform& platform_;
  std::string name_;
  int handle_;
  bool open_ = true;
  bool writing_;
  bool eof_ = false;
  bool holds_item_ = false;  // the content is exactly the records of one text item
  // While the content is a held field of held_width_ columns that the unit can read
  // back, where its records lie; nullptr otherwise.
  char* held_ = nullptr;
  std::size_t held_width_ = 0;

  // The bytes at hand for reading: [rbeg_, rend_) of window_. Empty whenever a record
  // must come through next_record_carried.
  const char* window_ = nullptr;
  std::size_t rbeg_ = 0;
  std::size_t rend_ = 0;
  std::string line_;  // a carried record
};

}  // namespace io
