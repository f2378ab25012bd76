/*
 * Gathers bytes in memory, writes them in large blocks to a newly created temporary file and
 * renames that file to the target at commit. handle_ carries the state: it is nonnegative while
 * the temporary file is open and still to be removed, and -1 once commit has closed it, so appends
 * belong before the one commit.
 */
#include "tools/atomic_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "io/platform.h"
#include "tools/failure.h"

namespace tools {
namespace {

constexpr std::size_t kFlushSize = 65536;

// A temporary name beside the file, in its directory so that the rename stays within
// one file system: ".NAME.PID.N.tmp".
std::string temporary_name(const std::string& path, unsigned n) {
  // For "out/a.txt", process 42 and n 1, base is 4 and the result "out/.a.txt.42.1.tmp"; without a
  // slash the directory part is empty.
  const std::size_t slash = path.rfind('/');
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  std::string name = path.substr(0, base);
  name.append(".").append(path, base).append(".").append(std::to_string(::getpid()));
  return name.append(".").append(std::to_string(n)).append(".tmp");
}

}  // namespace

AtomicFile::AtomicFile(std::string path, bool durable) : path_(std::move(path)), durable_(durable) {
  static unsigned counter = 0;
  do {
    temporary_ = temporary_name(path_, ++counter);
    // A name already taken only moves the counter on; another error ends the loop.
    handle_ = io::platform().create_new(temporary_, io::Access::write_only);
  } while (handle_ == -EEXIST);
  if (handle_ < 0) fail_with(-handle_);
}

AtomicFile::~AtomicFile() {
  if (handle_ < 0) return;
  io::platform().close(handle_);
  io::platform().remove(temporary_);
}

void AtomicFile::fail_with(int error) { fail(path_, std::string("cannot write: ") + std::strerror(error)); }

void AtomicFile::append(std::string_view bytes) {
  buf_.append(bytes);
  if (buf_.size() >= kFlushSize) flush();
}

void AtomicFile::flush() {
  if (const int e = io::platform().write(handle_, buf_.data(), buf_.size()); e < 0) fail_with(-e);
  buf_.clear();
}

void AtomicFile::commit() {
  flush();
  int e = durable_ ? io::platform().sync(handle_) : 0;
  const int closed = io::platform().close(handle_);
  // Keeps the destructor from closing the handle a second time.
  handle_ = -1;
  if (e == 0) e = closed;
  // Reached only when sync and close succeeded, so an earlier error leaves the old file in place.
  if (e == 0) e = io::platform().rename(temporary_, path_);
  if (e < 0) {
    io::platform().remove(temporary_);
    fail_with(-e);
  }
}

void write_file_atomically(const std::string& path, std::string_view bytes, bool durable) {
  AtomicFile file(path, durable);
  file.append(bytes);
  file.commit();
}

}  // namespace tools
