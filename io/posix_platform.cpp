/*
 * Carries out the platform operations as direct POSIX calls on file descriptors, handing a failed
 * call's errno back as a negative result where the operation returns a status or count. Reads and
 * writes start again after a signal interrupts them, so callers get no EINTR from those. One
 * shared object serves as the real platform, and a per-thread pointer decides whether platform()
 * yields it or an installed one.
 */
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "io/platform.h"

namespace io {
namespace {

int open_flags(Access access) {
  switch (access) {
    case Access::read_write: return O_RDWR;
    case Access::read_only: return O_RDONLY;
    case Access::write_only: return O_WRONLY;
  }
  return O_RDONLY;
}

// The system may take fewer bytes than asked: if 60 of 100 are accepted, the next turn offers the
// remaining 40 from buf + 60. After an error the bytes already accepted stay written.
int full_write(int fd, const char* buf, std::size_t n) {
  while (n > 0) {
    ssize_t k = ::write(fd, buf, n);
    if (k < 0) {
      if (errno == EINTR) continue;
      return -errno;
    }
    buf += k;
    n -= static_cast<std::size_t>(k);
  }
  return 0;
}

class PosixPlatform final : public Platform {
 public:
  int open_existing(const std::string& path, Access access) override {
    // Non-blocking: a named pipe without a writer fails its first read instead of
    // stopping the run for good. Regular files are not affected.
    int fd = ::open(path.c_str(), open_flags(access) | O_CLOEXEC | O_NONBLOCK);
    return fd >= 0 ? fd : -errno;
  }
  int create_new(const std::string& path, Access access) override {
    int fd = ::open(path.c_str(), open_flags(access) | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    return fd >= 0 ? fd : -errno;
  }
  bool exists(const std::string& path) override {
    struct stat st;
    // Follows symbolic links, so a link to a missing target counts as absent, as does a path that
    // cannot be searched.
    return ::stat(path.c_str(), &st) == 0;
  }
  bool is_directory(int handle) override {
    struct stat st;
    return ::fstat(handle, &st) == 0 && S_ISDIR(st.st_mode);
  }
  std::string full_path(const std::string& path) override {
    std::error_code ec;
    std::filesystem::path p(path);
    // Normalizing works on the text alone: "a/../b" becomes "b" without a look at the disk, so
    // symbolic links stay unresolved.
    if (p.is_relative()) p = std::filesystem::current_path(ec) / p;
    return p.lexically_normal().string();
  }
  std::int64_t read(int handle, char* buf, std::size_t n) override {
    for (;;) {
      ssize_t k = ::read(handle, buf, n);
      if (k >= 0) return k;
      if (errno != EINTR) return -errno;
    }
  }
  int write(int handle, const char* buf, std::size_t n) override { return full_write(handle, buf, n); }
  int seek(int handle, std::int64_t offset) override {
    return ::lseek(handle, static_cast<off_t>(offset), SEEK_SET) < 0 ? -errno : 0;
  }
  int truncate(int handle, std::int64_t offset) override {
    return ::ftruncate(handle, static_cast<off_t>(offset)) < 0 ? -errno : 0;
  }
  int close(int handle) override { return ::close(handle) < 0 ? -errno : 0; }
  int write_stdout(std::string_view bytes) override { return full_write(1, bytes.data(), bytes.size()); }
  int write_stderr(std::string_view bytes) override { return full_write(2, bytes.data(), bytes.size()); }
  int rename(const std::string& from, const std::string& to) override {
    return ::rename(from.c_str(), to.c_str()) < 0 ? -errno : 0;
  }
  int remove(const std::string& path) override { return ::unlink(path.c_str()) < 0 ? -errno : 0; }
  int list_directory(const std::string& path, std::vector<std::string>& names) override {
    DIR* d = ::opendir(path.c_str());
    if (!d) return -errno;
    names.clear();
    // Each name is copied, because the next readdir may overwrite the entry.
    while (const dirent* e = ::readdir(d))
      if (std::string_view n = e->d_name; n != "." && n != "..") names.emplace_back(n);
    ::closedir(d);
    return 0;
  }
  int sync(int handle) override { return ::fdatasync(handle) < 0 ? -errno : 0; }
  int sync_file_system(int handle) override { return ::syncfs(handle) < 0 ? -errno : 0; }
  int file_state(int handle, FileState& state) override {
    struct stat st;
    if (::fstat(handle, &st) != 0) return -errno;
    // The time becomes one nanosecond count: 2 s and 5 ns give 2000000005.
    state = FileState{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), static_cast<std::int64_t>(st.st_size),
                      static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    return 0;
  }
};

// Each thread's own: a thread installing a platform changes no other thread's.
thread_local Platform* installed = nullptr;

}  // namespace

void prepare_process() {
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
  // Ascending order matters: open returns the lowest free descriptor, so with 0 in place and 1
  // closed it returns 1 itself.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0) continue;
    int held = ::open("/dev/null", O_RDONLY);
    // When open landed on fd itself, closing it would empty the slot again.
    if (held >= 0 && held != fd) {
      ::dup2(held, fd);
      ::close(held);
    }
  }
}

Platform& posix_platform() {
  static PosixPlatform real;
  return real;
}

Platform& platform() { return installed ? *installed : posix_platform(); }

// Takes no ownership: p must outlive its installation. A null result means the real platform was
// in use, and passing it back restores that.
Platform* set_platform(Platform* p) {
  Platform* previous = installed;
  installed = p;
  return previous;
}

}  // namespace io
