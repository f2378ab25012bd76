#include "io/connection.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

namespace io {
namespace {

int write_error_number(int error) {
  switch (error) {
    case ENOSPC: case EDQUOT: case EFBIG: return err::disk_full;
    case EACCES: case EPERM: case EAGAIN: case EBADF: case EROFS: case EINVAL: return err::write_refused;
    default: return err::write_failed;
  }
}

}  // namespace

Connection::Connection(std::string name, int handle, bool created, bool in_memory, Access access)
    : name_(std::move(name)), handle_(handle), in_memory_(in_memory), access_(access), writing_(created) {
  if (!in_memory_) buf_.resize(kReadBlockSize > kWriteBlockSize ? kReadBlockSize : kWriteBlockSize);
  image_loaded_ = created;
}

Connection::~Connection() {
  if (open_) platform().close(handle_);
}

std::int64_t Connection::position() const noexcept {
  if (in_memory_) return static_cast<std::int64_t>(writing_ ? image_.size() : rbeg_);
  if (writing_) return file_off_ + static_cast<std::int64_t>(wlen_);
  return file_off_ - static_cast<std::int64_t>(rend_ - rbeg_);
}

// Brings the next block into the buffer; false at end of file.
bool Connection::refill() {
  if (in_memory_) return false;
  std::int64_t k = platform().read(handle_, buf_.data(), kReadBlockSize);
  if (k < 0) raise(err::read_failed, Statement::read, name_);
  file_off_ += k;
  rbeg_ = 0;
  rend_ = static_cast<std::size_t>(k);
  return k > 0;
}

void Connection::load_image() {
  if (image_loaded_) return;
  image_.clear();
  if (int e = platform().seek(handle_, 0); e < 0) raise(err::read_failed, Statement::read, name_);
  char block[4096];
  for (;;) {
    std::int64_t k = platform().read(handle_, block, sizeof block);
    if (k < 0) raise(err::read_failed, Statement::read, name_);
    if (k == 0) break;
    image_.append(std::string_view(block, static_cast<std::size_t>(k)));
  }
  image_loaded_ = true;
  rend_ = image_.size();
}

// A record that straddles blocks or needs the unit's state changed first.
bool Connection::next_record_carried(std::string_view& data) {
  if (writing_) {  // reading on after a write: from the end of what was written
    flush(Statement::read);
    writing_ = false;
    rbeg_ = rend_ = in_memory_ ? image_.size() : 0;
  }
  // The image never goes to the handle here: a write-only file fails as its read would.
  if (in_memory_ && access_ == Access::write_only) raise(err::read_failed, Statement::read, name_);
  if (in_memory_ && !image_loaded_) {
    load_image();
    rbeg_ = 0;
  }
  line_.clear();
  // A record too long for the memory there is ends the run like any other failure
  // (6700), so that the end of the run still writes the other units' buffers out.
  auto keep = [this](const char* bytes, std::size_t n) {
    try {
      line_.append(bytes, n);
    } catch (const std::bad_alloc&) {
      std::string().swap(line_);
      raise(err::no_memory, Statement::read, name_);
    }
  };
  for (;;) {
    const char* b = base();
    const void* lf = std::memchr(b + rbeg_, '\n', rend_ - rbeg_);
    if (lf) {
      std::size_t end = static_cast<std::size_t>(static_cast<const char*>(lf) - b);
      if (line_.empty()) {
        data = std::string_view(b + rbeg_, end - rbeg_);
      } else {
        keep(b + rbeg_, end - rbeg_);
        data = line_;
      }
      rbeg_ = end + 1;
      break;
    }
    keep(b + rbeg_, rend_ - rbeg_);
    rbeg_ = rend_;
    if (!refill()) {
      if (line_.empty()) {
        eof_ = true;
        return false;
      }
      data = line_;  // a last line without LF is a whole record
      break;
    }
  }
  data = data.substr(0, find_line_end(data.data(), data.size()).data);  // up to its first CR
  return true;
}

void Connection::begin_write() {
  if (eof_) raise(err::eof_state, Statement::write, name_);
  if (writing_) return;
  std::int64_t pos = position();
  if (in_memory_) {
    // The file is cut at close only; a read-only file is refused as its cut would be.
    if (access_ == Access::read_only) raise(err::write_refused, Statement::write, name_);
    if (pos > 0) load_image();
    image_.cut(static_cast<std::size_t>(pos));
    image_cut_ = image_.size();
    image_loaded_ = true;
    image_dirty_ = true;
  } else {
    if (int e = platform().seek(handle_, pos); e < 0) fail_write(-e, Statement::write);
    if (int e = platform().truncate(handle_, pos); e < 0) fail_write(-e, Statement::write);
    file_off_ = pos;
    whole_end_ = pos;
    rbeg_ = rend_ = 0;
    wlen_ = 0;
  }
  writing_ = true;
}

void Connection::put_blocks(std::string_view bytes) {
  while (!bytes.empty()) {
    if (wlen_ == kWriteBlockSize) flush(Statement::write);
    std::size_t n = std::min(bytes.size(), kWriteBlockSize - wlen_);
    std::memcpy(buf_.data() + wlen_, bytes.data(), n);
    wlen_ += n;
    bytes.remove_prefix(n);
  }
}

void Connection::flush(Statement statement) {
  if (in_memory_ || wlen_ == 0) return;
  std::size_t n = wlen_;
  wlen_ = 0;  // a failed block is not offered again
  if (int e = platform().write(handle_, buf_.data(), n); e < 0) {
    // Part of the block may have reached the file: cut back to the last whole record.
    if (platform().truncate(handle_, whole_end_) == 0) platform().seek(handle_, whole_end_);
    fail_write(-e, statement);
  }
  if (const void* lf = memrchr(buf_.data(), '\n', n))
    whole_end_ = file_off_ + (static_cast<const char*>(lf) - buf_.data()) + 1;
  file_off_ += static_cast<std::int64_t>(n);
}

void Connection::fail_write(int error, Statement statement) {
  raise(write_error_number(error), statement, name_);
}

void Connection::write_image(Statement statement) {
  if (!image_dirty_) return;
  image_dirty_ = false;
  if (int e = platform().seek(handle_, 0); e < 0) fail_write(-e, statement);
  if (int e = platform().write(handle_, image_.data(), image_.size()); e < 0) fail_write(-e, statement);
  auto size = static_cast<std::int64_t>(image_.size());
  if (int e = platform().truncate(handle_, size); e < 0) fail_write(-e, statement);
}

void Connection::rewind_file() {
  flush(Statement::rewind);
  writing_ = false;
  eof_ = false;
  rbeg_ = 0;
  rend_ = 0;
  wlen_ = 0;
  if (int e = platform().seek(handle_, 0); e < 0) raise(err::read_failed, Statement::rewind, name_);
  file_off_ = 0;
  whole_end_ = 0;
}

void Connection::close() {
  if (!open_) return;
  if (writing_) flush(Statement::close);
  if (in_memory_) write_image(Statement::close);
  open_ = false;
  if (int e = platform().close(handle_); e < 0) fail_write(-e, Statement::close);
}

void Connection::salvage() noexcept {
  if (!open_ || !in_memory_) return;
  if (writing_) {
    std::size_t blocks = (image_.size() - image_cut_) / kWriteBlockSize;
    image_.cut(image_cut_ + blocks * kWriteBlockSize);
  }
  try {
    write_image(Statement::close);
  } catch (const RunError&) {
  }
}

}  // namespace io
