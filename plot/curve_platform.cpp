/*
 * Wraps a real platform and passes files on one line per read, counting lines as it goes, while
 * the scratch file is answered here. open_existing gives a file a buffer keyed by its handle, read
 * serves from that buffer, seek empties it and close drops it. The line reached is kept by path,
 * so line_of still answers after close.
 */
#include "plot/curve_platform.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace plot {

long CurvePlatform::line_of(const std::string& path) const {
  auto it = last_line_.find(path);
  return it == last_line_.end() ? 0 : it->second;
}

int CurvePlatform::open_existing(const std::string& path, io::Access access) {
  if (path == kScratchName) return kScratchHandle;
  int h = real_.open_existing(path, access);
  if (h >= 0) reading_[h] = Reading{path, std::vector<char>(65536), 0, 0, 0};
  return h;
}

int CurvePlatform::create_new(const std::string& path, io::Access access) {
  if (path == kScratchName) return kScratchHandle;
  return real_.create_new(path, access);
}

bool CurvePlatform::exists(const std::string& path) { return path != kScratchName && real_.exists(path); }

bool CurvePlatform::is_directory(int handle) { return handle != kScratchHandle && real_.is_directory(handle); }

std::int64_t CurvePlatform::read(int handle, char* buf, std::size_t n) {
  // The scratch file keeps nothing: writes are dropped and a read finds 0 bytes.
  if (handle == kScratchHandle) return 0;
  auto it = reading_.find(handle);
  if (it == reading_.end()) return real_.read(handle, buf, n);
  Reading& r = it->second;
  if (r.begin == r.end) {
    std::int64_t k = real_.read(handle, r.buf.data(), r.buf.size());
    if (k <= 0) return k;
    r.begin = 0;
    r.end = static_cast<std::size_t>(k);
  }
  const char* from = r.buf.data() + r.begin;
  std::size_t avail = std::min(n, r.end - r.begin);
  const void* lf = std::memchr(from, '\n', avail);
  // Takes the line feed too. A line longer than n, or cut by the end of the buffered block, is
  // handed over in pieces.
  std::size_t take = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - from) + 1 : avail;
  std::memcpy(buf, from, take);
  r.begin += take;
  // Pieces of one line share its number. A file of two lines gives 1, then 2, and the read that
  // meets its end has returned above, so 2 stays.
  last_line_[r.path] = r.line_feeds + 1;
  if (lf) ++r.line_feeds;
  return static_cast<std::int64_t>(take);
}

int CurvePlatform::write(int handle, const char* buf, std::size_t n) {
  if (handle == kScratchHandle) return 0;
  return real_.write(handle, buf, n);
}

int CurvePlatform::seek(int handle, std::int64_t offset) {
  if (handle == kScratchHandle) return 0;
  if (auto it = reading_.find(handle); it != reading_.end()) {
    if (offset != 0) return -EINVAL;  // files read for a curve are only ever read from the start
    // Bytes still buffered come from the old position and would otherwise be handed out before the
    // file's first line.
    it->second.begin = it->second.end = 0;
    it->second.line_feeds = 0;
  }
  return real_.seek(handle, offset);
}

int CurvePlatform::truncate(int handle, std::int64_t offset) {
  if (handle == kScratchHandle) return 0;
  return real_.truncate(handle, offset);
}

int CurvePlatform::close(int handle) {
  if (handle == kScratchHandle) return 0;
  reading_.erase(handle);
  return real_.close(handle);
}

}  // namespace plot
