/*
 * Forwards to another platform, but serves some names from memory files and ends each read of a
 * tracked file at the next LF. open_existing registers the handle in reading_, read serves it from
 * that entry's block and updates the path's number in last_line_, and close drops the entry.
 * last_line_ keeps its numbers after that, so line_of still answers once a file is closed.
 */
#include "tools/line_tracking_platform.h"

#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tools {
namespace {

// Bytes fetched from a tracked file at a time.
constexpr std::size_t kBlock = 65536;

}  // namespace

LineTrackingPlatform::LineTrackingPlatform(io::Platform& real, std::string scratch_name)
    : real_(real), scratch_name_(std::move(scratch_name)) {}

void LineTrackingPlatform::hold(const std::string& name, std::string bytes) { held_[name] = std::move(bytes); }

bool LineTrackingPlatform::in_memory(const std::string& name) const { return name == scratch_name_ || held_.count(name); }

long LineTrackingPlatform::line_of(const std::string& path) const {
  auto it = last_line_.find(path);
  return it == last_line_.end() ? 0 : it->second;
}

int LineTrackingPlatform::memory_file() {
  int fd = ::memfd_create(scratch_name_.c_str(), MFD_CLOEXEC);
  return fd >= 0 ? fd : -errno;
}

int LineTrackingPlatform::track(int handle, const std::string& path) {
  // The pointer into last_line_ stays valid because a std::map does not move its elements. Handles
  // on the same path share one number, and a reopened path keeps its old one until the first read.
  if (handle >= 0 && tracks(path)) reading_[handle] = Reading{std::vector<char>(kBlock), 0, 0, 0, &last_line_[path]};
  return handle;
}

int LineTrackingPlatform::open_existing(const std::string& path, io::Access access) {
  if (path == scratch_name_) return -ENOENT;
  auto held = held_.find(path);
  if (held == held_.end()) return track(real_.open_existing(path, access), path);
  int fd = memory_file();
  if (fd < 0) return fd;
  // Each open writes a new memory file, so changes made through the handle do not reach held_.
  const std::string& bytes = held->second;
  // The write leaves the offset at the end; without the seek the first read would find nothing.
  if (int e = real_.write(fd, bytes.data(), bytes.size()); e < 0 || (e = real_.seek(fd, 0)) < 0) {
    real_.close(fd);
    return e;
  }
  return track(fd, path);
}

int LineTrackingPlatform::create_new(const std::string& path, io::Access access) {
  if (held_.count(path)) return -EEXIST;
  if (path != scratch_name_) return real_.create_new(path, access);
  if (access == io::Access::read_only) return -EACCES;  // a memory file is always writable
  return memory_file();
}

bool LineTrackingPlatform::exists(const std::string& path) {
  if (in_memory(path)) return path != scratch_name_;
  return real_.exists(path);
}

std::int64_t LineTrackingPlatform::read(int handle, char* buf, std::size_t n) {
  auto it = reading_.find(handle);
  if (it == reading_.end()) return real_.read(handle, buf, n);
  Reading& r = it->second;
  if (r.begin == r.end) {
    std::int64_t k = real_.read(handle, r.buf.data(), r.buf.size());
    // At the end or on an error the path's number stays that of the last line handed over.
    if (k <= 0) return k;
    r.begin = 0;
    r.end = static_cast<std::size_t>(k);
  }
  const char* from = r.buf.data() + r.begin;
  // A line longer than n, or one that straddles two blocks, is handed out in several reads.
  std::size_t avail = std::min(n, r.end - r.begin);
  const void* lf = std::memchr(from, '\n', avail);
  std::size_t take = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - from) + 1 : avail;
  std::memcpy(buf, from, take);
  r.begin += take;
  *r.last = r.line_feeds + 1;
  if (lf) ++r.line_feeds;
  return static_cast<std::int64_t>(take);
}

int LineTrackingPlatform::seek(int handle, std::int64_t offset) {
  if (auto it = reading_.find(handle); it != reading_.end()) {
    if (offset != 0) return -EINVAL;  // a file handed out by line is only ever read from the start
    // The block was fetched ahead, so its leftover bytes must go, or they would be served before
    // the file's start.
    it->second.begin = it->second.end = 0;
    it->second.line_feeds = 0;
  }
  return real_.seek(handle, offset);
}

int LineTrackingPlatform::close(int handle) {
  // The system reuses descriptor numbers; an entry left here would serve old bytes to the next
  // file under this number.
  reading_.erase(handle);
  return real_.close(handle);
}

}  // namespace tools
