#include "batch/kernel_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/failure.h"

namespace batch {

std::optional<ByteLock> ByteLock::try_take(const fs::path& file, std::size_t slot) {
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) tools::fail(file.string(), std::string("cannot open the lock file: ") + std::strerror(errno));
  struct flock range {};
  range.l_type = F_WRLCK;
  range.l_whence = SEEK_SET;
  range.l_start = static_cast<off_t>(slot);
  range.l_len = 1;
  // An open file description lock: owned by this descriptor, not shared with the
  // process's other descriptors of the same file (as a classic record lock would be).
  while (::fcntl(fd, F_OFD_SETLK, &range) != 0) {
    if (errno == EINTR) continue;
    const int e = errno;
    ::close(fd);
    if (e == EAGAIN || e == EACCES) return std::nullopt;
    tools::fail(file.string(), std::string("cannot lock: ") + std::strerror(e));
  }
  return ByteLock(fd);
}

ByteLock::~ByteLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace batch
