#include "batch/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "batch/failure.h"

namespace batch {

std::optional<std::string> read_file(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  char buf[65536];
  for (;;) {
    ssize_t k = ::read(fd, buf, sizeof buf);
    if (k < 0 && errno == EINTR) continue;
    if (k < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (k == 0) break;
    bytes.append(buf, static_cast<std::size_t>(k));
  }
  ::close(fd);
  return bytes;
}

AtomicFile::AtomicFile(fs::path path, bool durable) : path_(std::move(path)), durable_(durable) {
  static unsigned serial = 0;
  for (;;) {
    temporary_ = path_;
    temporary_ += ".tmp" + std::to_string(::getpid()) + "." + std::to_string(++serial);
    fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) return;
    if (errno != EEXIST) fail_at(temporary_.string(), std::strerror(errno));
  }
}

AtomicFile::~AtomicFile() {
  if (fd_ < 0) return;
  ::close(fd_);
  ::unlink(temporary_.c_str());
}

namespace {

// Writes all the bytes to fd; fails naming `path`.
void write_all(int fd, std::string_view bytes, const fs::path& path) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t k = ::write(fd, p, left);
    if (k < 0 && errno == EINTR) continue;
    if (k < 0) fail_at(path.string(), std::strerror(errno));
    p += k;
    left -= static_cast<std::size_t>(k);
  }
}

}  // namespace

void AtomicFile::append(std::string_view bytes) { write_all(fd_, bytes, temporary_); }

void AtomicFile::append_file(const fs::path& source) {
  int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) fail_at(source.string(), std::strerror(errno));
  char buf[65536];
  for (;;) {
    ssize_t k = ::read(in, buf, sizeof buf);
    if (k < 0 && errno == EINTR) continue;
    if (k < 0) {
      int e = errno;
      ::close(in);
      fail_at(source.string(), std::strerror(e));
    }
    if (k == 0) break;
    append(std::string_view(buf, static_cast<std::size_t>(k)));
  }
  ::close(in);
}

void AtomicFile::commit() {
  int fd = fd_;
  fd_ = -1;
  const bool synced = !durable_ || ::fsync(fd) == 0;
  const int sync_error = errno;
  if (::close(fd) != 0 || !synced) {
    const int e = synced ? errno : sync_error;
    ::unlink(temporary_.c_str());
    fail_at(temporary_.string(), std::strerror(e));
  }
  if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
    const int e = errno;
    ::unlink(temporary_.c_str());
    fail_at(path_.string(), std::strerror(e));
  }
}

void write_file_atomically(const fs::path& path, std::string_view bytes, bool durable) {
  AtomicFile file(path, durable);
  file.append(bytes);
  file.commit();
}

void write_new_file(const fs::path& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) fail_at(path.string(), std::strerror(errno));
  try {
    write_all(fd, bytes, path);
  } catch (...) {
    ::close(fd);
    throw;
  }
  if (::close(fd) != 0) fail_at(path.string(), std::strerror(errno));
}

void sync_to_disk(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail_at(path.string(), std::strerror(errno));
  if (::fdatasync(fd) != 0) {
    const int e = errno;
    ::close(fd);
    fail_at(path.string(), std::string("cannot flush to the disk: ") + std::strerror(e));
  }
  ::close(fd);
}

std::string escape_field(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

std::optional<std::string> unescape_field(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (++i == text.size()) return std::nullopt;
    switch (text[i]) {
      case '\\': out += '\\'; break;
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      default: return std::nullopt;
    }
  }
  return out;
}

}  // namespace batch
