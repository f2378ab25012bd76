#include "io/memory_unit.h"

#include <cassert>

namespace io {

// Not checked by the undefined-behaviour sanitizer's dynamic type test: the scratch
// unit may be opened with the last file handle, and that test needs two spare handles
// to probe memory, so it would report a sound object as invalid.
__attribute__((no_sanitize("vptr"))) MemoryUnit::MemoryUnit(Platform& platform, std::string name, int handle, bool created, Access access)
    : Unit(platform, std::move(name), handle, created), access_(access), loaded_(created) {}

void MemoryUnit::open_window() noexcept {
  window_ = image_.data();
  rend_ = image_.size();
}

void MemoryUnit::load_image() {
  image_.clear();
  if (int e = platform_.seek(handle_, 0); e < 0) raise(err::read_failed, Statement::read, name_);
  char block[4096];
  for (;;) {
    std::int64_t k = platform_.read(handle_, block, sizeof block);
    if (k < 0) raise(err::read_failed, Statement::read, name_);
    if (k == 0) break;
    image_.append(std::string_view(block, static_cast<std::size_t>(k)));
  }
  loaded_ = true;
}

bool MemoryUnit::next_record_carried(std::string_view& data) {
  if (writing_) {  // reading on after a write: from the end of what was written
    writing_ = false;
    rbeg_ = image_.size();
  }
  // The image never goes to the handle here: a write-only file fails as its read would.
  if (access_ == Access::write_only) raise(err::read_failed, Statement::read, name_);
  if (!loaded_) {
    load_image();
    rbeg_ = 0;
  }
  open_window();
  if (rbeg_ < rend_) {
    const LineEnd end = find_line_end(window_ + rbeg_, rend_ - rbeg_);
    if (end.lf < rend_ - rbeg_) return next_record(data);  // a whole record now at hand
    // A last line without LF is a whole record; carried, so that a terminator follows.
    line_.clear();
    carry(window_ + rbeg_, rend_ - rbeg_);
    rbeg_ = rend_;
    data = carried();
    return true;
  }
  eof_ = true;
  return false;
}

void MemoryUnit::start_writing() {
  if (access_ == Access::read_only) raise(err::write_refused, Statement::write, name_);
  const std::size_t pos = rbeg_;
  if (pos > 0 && !loaded_) load_image();
  image_.cut(pos);
  cut_ = pos;
  holds_item_ = false;
  held_ = nullptr;
  loaded_ = true;
  dirty_ = true;
  window_ = nullptr;  // no reading from the window while writing
  rbeg_ = rend_ = 0;
}

bool MemoryUnit::hold_new_text_field(std::string_view record, std::size_t width) {
  assert(record.substr(0, width).find_first_of("\r\n") == std::string_view::npos && "a text item to hold holds a line end");
  if (access_ == Access::read_only) {  // refused after the first rewind
    rewind();
    raise(err::write_refused, Statement::write, name_);
  }
  image_.clear();
  char* const item = image_.grow(text_item_size(width));
  place_text_field(record, width, item);
  cut_ = 0;
  loaded_ = true;
  dirty_ = true;
  holds_item_ = true;
  // The next field of this width takes the same room: nothing changes the image
  // until a write statement starts, which forgets it.
  held_ = access_ == Access::write_only ? nullptr : item;
  held_width_ = width;
  rewind();
  return true;
}

void MemoryUnit::rewind() {
  restart_reading();
  window_ = nullptr;
  if (loaded_ && access_ != Access::write_only) open_window();
}

void MemoryUnit::write_image(Statement statement) {
  if (!dirty_) return;
  dirty_ = false;
  if (int e = platform_.seek(handle_, 0); e < 0) fail_write(-e, statement);
  if (int e = platform_.write(handle_, image_.data(), image_.size()); e < 0) fail_write(-e, statement);
  auto size = static_cast<std::int64_t>(image_.size());
  if (int e = platform_.truncate(handle_, size); e < 0) fail_write(-e, statement);
}

void MemoryUnit::salvage_open() noexcept {
  if (writing_) image_.cut(cut_ + (image_.size() - cut_) / kWriteBlockSize * kWriteBlockSize);
  try {
    write_image(Statement::close);
  } catch (const RunError&) {
  }
}

}  // namespace io
