#include "batch/check_platform.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace batch {
namespace {

constexpr const char* kScratch = "TMP";
// Where full_path places the names of the run directory that is not there.
const fs::path kRunDir = "/gst-batch-check";

}  // namespace

CheckPlatform::CheckPlatform(std::string control_name, std::string control_text, fs::path datadir)
    : real_(io::posix_platform()),
      control_name_(std::move(control_name)),
      control_text_(std::move(control_text)),
      datadir_(std::move(datadir)) {}

CheckPlatform::~CheckPlatform() {
  if (control_handle_ >= 0) ::close(control_handle_);
  for (int h : sinks_) ::close(h);
}

std::optional<fs::path> CheckPlatform::resolve(const std::string& name) const {
  fs::path p(name);
  if (p.is_absolute()) return p;
  if (name.find('/') != std::string::npos) return std::nullopt;
  return datadir_ / p;
}

int CheckPlatform::reserve_handle() {
  int fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  return fd >= 0 ? fd : -errno;
}

int CheckPlatform::open_existing(const std::string& path, io::Access access) {
  if (path == control_name_) {
    if (control_handle_ >= 0) return -EBUSY;
    control_handle_ = reserve_handle();
    served_ = 0;
    return control_handle_;
  }
  if (path == kScratch) return -ENOENT;
  std::optional<fs::path> p = resolve(path);
  return p ? real_.open_existing(p->string(), access) : -ENOENT;
}

int CheckPlatform::create_new(const std::string& path, io::Access access) {
  if (path == kScratch) {
    int fd = ::memfd_create(kScratch, MFD_CLOEXEC);
    if (fd < 0) return -errno;
    if (access == io::Access::read_only) {
      ::close(fd);
      return -EACCES;
    }
    return fd;
  }
  int fd = reserve_handle();
  if (fd >= 0) sinks_.insert(fd);
  return fd;
}

bool CheckPlatform::exists(const std::string& path) {
  if (path == control_name_) return true;
  if (path == kScratch) return false;
  std::optional<fs::path> p = resolve(path);
  return p && real_.exists(p->string());
}

bool CheckPlatform::is_directory(int handle) {
  if (handle == control_handle_ || sinks_.count(handle)) return false;
  return real_.is_directory(handle);
}

std::string CheckPlatform::full_path(const std::string& path) {
  fs::path p(path);
  return (p.is_absolute() ? p : kRunDir / p).lexically_normal().string();
}

std::int64_t CheckPlatform::read(int handle, char* buf, std::size_t n) {
  if (sinks_.count(handle)) return 0;
  if (handle != control_handle_) return real_.read(handle, buf, n);
  std::size_t left = control_text_.size() - served_;
  std::size_t line_end = control_text_.find('\n', served_);
  std::size_t k = std::min({n, left, line_end == std::string::npos ? left : line_end + 1 - served_});
  std::memcpy(buf, control_text_.data() + served_, k);
  served_ += k;
  return static_cast<std::int64_t>(k);
}

int CheckPlatform::write(int handle, const char* buf, std::size_t n) {
  if (sinks_.count(handle)) return 0;
  if (handle == control_handle_) return -EBADF;
  return real_.write(handle, buf, n);
}

int CheckPlatform::seek(int handle, std::int64_t offset) {
  if (sinks_.count(handle)) return 0;
  if (handle != control_handle_) return real_.seek(handle, offset);
  served_ = static_cast<std::size_t>(std::clamp<std::int64_t>(offset, 0, static_cast<std::int64_t>(control_text_.size())));
  return 0;
}

int CheckPlatform::truncate(int handle, std::int64_t offset) {
  if (sinks_.count(handle)) return 0;
  if (handle == control_handle_) return -EINVAL;
  return real_.truncate(handle, offset);
}

int CheckPlatform::close(int handle) {
  if (handle == control_handle_) control_handle_ = -1;
  sinks_.erase(handle);
  return ::close(handle) < 0 ? -errno : 0;
}

int CheckPlatform::write_stdout(std::string_view) { return 0; }

int CheckPlatform::write_stderr(std::string_view bytes) {
  if (failure_line_ == 0) {
    const auto end = control_text_.begin() + static_cast<std::ptrdiff_t>(served_ > 0 ? served_ - 1 : 0);
    failure_line_ = 1 + static_cast<std::size_t>(std::count(control_text_.begin(), end, '\n'));
  }
  err_.append(bytes);
  return 0;
}

}  // namespace batch
