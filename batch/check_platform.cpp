#include "batch/check_platform.h"

#include <fcntl.h>

#include <cerrno>

#include "tables/frame.h"

namespace batch {
namespace {

// Where full_path places the names of the run directory that is not there.
const fs::path kRunDir = "/gst-batch-check";

}  // namespace

CheckPlatform::CheckPlatform(std::string control_name, std::string control_text, fs::path datadir)
    : LineTrackingPlatform(io::posix_platform(), tables::kScratchFile), control_name_(std::move(control_name)), datadir_(std::move(datadir)) {
  hold(control_name_, std::move(control_text));
}

std::optional<std::string> CheckPlatform::resolve(const std::string& name) const {
  fs::path p(name);
  if (p.is_absolute() || in_memory(name)) return name;
  if (name.find('/') != std::string::npos) return std::nullopt;
  return (datadir_ / p).string();
}

int CheckPlatform::open_existing(const std::string& path, io::Access access) {
  std::optional<std::string> p = resolve(path);
  return p ? LineTrackingPlatform::open_existing(*p, access) : -ENOENT;
}

// The scratch file in memory; anything else is the result file, written nowhere.
int CheckPlatform::create_new(const std::string& path, io::Access access) {
  if (in_memory(path)) return LineTrackingPlatform::create_new(path, access);
  int fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (fd < 0) return -errno;
  sinks_.insert(fd);
  return fd;
}

bool CheckPlatform::exists(const std::string& path) {
  std::optional<std::string> p = resolve(path);
  return p && LineTrackingPlatform::exists(*p);
}

std::string CheckPlatform::full_path(const std::string& path) {
  fs::path p(path);
  return (p.is_absolute() ? p : kRunDir / p).lexically_normal().string();
}

// The result file's writes are dropped here, without a call to /dev/null.
int CheckPlatform::write(int handle, const char* buf, std::size_t n) {
  return sinks_.count(handle) ? 0 : LineTrackingPlatform::write(handle, buf, n);
}

// /dev/null reads nothing and seeks anywhere, but cannot be cut.
int CheckPlatform::truncate(int handle, std::int64_t offset) {
  return sinks_.count(handle) ? 0 : LineTrackingPlatform::truncate(handle, offset);
}

int CheckPlatform::close(int handle) {
  sinks_.erase(handle);
  return LineTrackingPlatform::close(handle);
}

}  // namespace batch
