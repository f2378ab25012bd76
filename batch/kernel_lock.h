#pragma once
// Kernel locks on the bytes of one file: byte 0 stands for the runner of an output
// directory, byte K for its task K. A lock belongs to the open file description that
// took it (not to a path or a process id written somewhere), so it ends when its holder
// releases it or ends in any way, a kill -9 included, and never goes stale. Across
// machines it needs a file system with byte-range locks (NFSv4, or NFSv3 with lockd).
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>

namespace batch {

namespace fs = std::filesystem;

class ByteLock {
 public:
  // Takes byte `slot` of `file` (created when missing) without waiting; nullopt when
  // another open file holds it. Fails when the file cannot be opened or locked.
  static std::optional<ByteLock> try_take(const fs::path& file, std::size_t slot);

  ByteLock(ByteLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  ByteLock& operator=(ByteLock&&) = delete;
  ByteLock(const ByteLock&) = delete;
  ~ByteLock();

 private:
  explicit ByteLock(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace batch
