#include "io/file_unit.h"

#include <algorithm>
#include <cstring>

#include "io/platform.h"

namespace io {

FileUnit::FileUnit(Platform& platform, std::string name, int handle, bool created)
    : Unit(platform, std::move(name), handle, created), buf_(std::max(kReadBlockSize, kWriteBlockSize)) {
  window_ = buf_.data();
}

std::int64_t FileUnit::position() const noexcept {
  if (writing_) return file_off_ + static_cast<std::int64_t>(wlen_);
  return file_off_ - static_cast<std::int64_t>(rend_ - rbeg_);
}

// Brings the next block into the buffer; false at end of file.
bool FileUnit::refill() {
  std::int64_t k = platform_.read(handle_, buf_.data(), kReadBlockSize);
  if (k < 0) raise(err::read_failed, Statement::read, name_);
  file_off_ += k;
  rbeg_ = 0;
  rend_ = static_cast<std::size_t>(k);
  return k > 0;
}

bool FileUnit::next_record_carried(std::string_view& data) {
  if (writing_) {  // reading on after a write: from the end of what was written
    flush(Statement::read);
    writing_ = false;
    rbeg_ = rend_ = 0;
  }
  line_.clear();
  const char* const b = buf_.data();
  for (;;) {
    if (const void* lf = std::memchr(b + rbeg_, '\n', rend_ - rbeg_)) {
      const auto end = static_cast<std::size_t>(static_cast<const char*>(lf) - b);
      carry(b + rbeg_, end - rbeg_);
      rbeg_ = end + 1;
      break;
    }
    carry(b + rbeg_, rend_ - rbeg_);
    rbeg_ = rend_;
    if (!refill()) {
      if (line_.empty()) {
        eof_ = true;
        return false;
      }
      break;  // a last line without LF is a whole record
    }
  }
  data = carried();
  return true;
}

void FileUnit::start_writing() {
  const std::int64_t pos = position();
  if (int e = platform_.seek(handle_, pos); e < 0) fail_write(-e, Statement::write);
  if (int e = platform_.truncate(handle_, pos); e < 0) fail_write(-e, Statement::write);
  file_off_ = pos;
  whole_end_ = pos;
  rbeg_ = rend_ = 0;
  wlen_ = 0;
}

void FileUnit::put(std::string_view bytes) {
  while (!bytes.empty()) {
    if (wlen_ == kWriteBlockSize) flush(Statement::write);
    std::size_t n = std::min(bytes.size(), kWriteBlockSize - wlen_);
    std::memcpy(buf_.data() + wlen_, bytes.data(), n);
    wlen_ += n;
    bytes.remove_prefix(n);
  }
}

void FileUnit::flush(Statement statement) {
  if (wlen_ == 0) return;
  std::size_t n = wlen_;
  wlen_ = 0;  // a failed block is not offered again
  if (int e = platform_.write(handle_, buf_.data(), n); e < 0) {
    // Part of the block may have reached the file: cut back to the last whole record.
    if (platform_.truncate(handle_, whole_end_) == 0) platform_.seek(handle_, whole_end_);
    fail_write(-e, statement);
  }
  if (const void* lf = memrchr(buf_.data(), '\n', n))
    whole_end_ = file_off_ + (static_cast<const char*>(lf) - buf_.data()) + 1;
  file_off_ += static_cast<std::int64_t>(n);
}

void FileUnit::rewind() {
  flush(Statement::rewind);
  restart_reading();
  wlen_ = 0;
  if (int e = platform_.seek(handle_, 0); e < 0) raise(err::read_failed, Statement::rewind, name_);
  file_off_ = 0;
  whole_end_ = 0;
}

void FileUnit::write_out() {
  if (writing_) flush(Statement::close);
}

}  // namespace io
