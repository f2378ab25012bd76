/*
 * Maps system errors to run error numbers and keeps the handle's release in step with open_, which
 * close and the destructor share.
 */
#include "io/unit.h"

#include <cerrno>
#include <new>
#include <utility>

#include "io/platform.h"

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

Unit::Unit(Platform& platform, std::string name, int handle, bool writing)
    : platform_(platform), name_(std::move(name)), handle_(handle), writing_(writing) {}

Unit::~Unit() {
  if (open_) platform_.close(handle_);
}

void Unit::carry(const char* bytes, std::size_t n) {
  try {
    line_.append(bytes, n);
  } catch (const std::bad_alloc&) {
    // The swap frees the record's storage first, since raising the error needs memory for a copy
    // of the name.
    std::string().swap(line_);
    raise(err::no_memory, Statement::read, name_);
  }
}

void Unit::close() {
  if (!open_) return;
  // While this runs open_ is still set, so if it raises, the destructor releases the handle.
  write_out();
  // Cleared before the release, so a failed one is not repeated by the destructor.
  open_ = false;
  if (int e = platform_.close(handle_); e < 0) fail_write(-e, Statement::close);
}

void Unit::fail_write(int error, Statement statement) const {
  raise(write_error_number(error), statement, name_);
}

}  // namespace io
