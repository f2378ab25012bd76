/*
 * Keeps each file as a string in a map and gives every open a handle with its own offset. Handles
 * point into that map, whose entries stay in place as files are added and are not erased here.
 * Errors come back as negative errno values.
 */
#include "batch/memory_platform.h"

#include <algorithm>
#include <cstring>

namespace batch {

MemoryPlatform::Open* MemoryPlatform::find(int handle) {
  auto it = open_.find(handle);
  return it == open_.end() ? nullptr : &it->second;
}

int MemoryPlatform::open_existing(const std::string& path, io::Access) {
  auto it = files_.find(path);
  if (it == files_.end()) return -ENOENT;
  open_[next_handle_] = Open{&it->second};
  return next_handle_++;
}

int MemoryPlatform::create_new(const std::string& path, io::Access access) {
  if (files_.count(path)) return -EEXIST;
  files_[path];
  return open_existing(path, access);
}

std::int64_t MemoryPlatform::read(int handle, char* buf, std::size_t n) {
  Open* o = find(handle);
  if (!o) return -EBADF;
  // The inner min keeps the subtraction from wrapping after a seek past the end: size 10, offset
  // 12 gives 0, the end of the file.
  const std::size_t k = std::min(n, o->bytes->size() - std::min(o->offset, o->bytes->size()));
  if (k == 0) return 0;
  std::memcpy(buf, o->bytes->data() + o->offset, k);
  o->offset += k;
  return static_cast<std::int64_t>(k);
}

int MemoryPlatform::write(int handle, const char* buf, std::size_t n) {
  Open* o = find(handle);
  if (!o) return -EBADF;
  if (n == 0) return 0;
  // A gap is filled with zero bytes: size 4, offset 6, n 3 gives size 9.
  if (o->bytes->size() < o->offset + n) o->bytes->resize(o->offset + n);
  std::memcpy(o->bytes->data() + o->offset, buf, n);
  o->offset += n;
  return 0;
}

int MemoryPlatform::seek(int handle, std::int64_t offset) {
  Open* o = find(handle);
  if (!o) return -EBADF;
  if (offset < 0) return -EINVAL;
  o->offset = static_cast<std::size_t>(offset);
  return 0;
}

int MemoryPlatform::truncate(int handle, std::int64_t offset) {
  Open* o = find(handle);
  if (!o) return -EBADF;
  if (offset < 0) return -EINVAL;
  // Cuts or extends with zeros; the handle's offset stays.
  o->bytes->resize(static_cast<std::size_t>(offset));
  return 0;
}

}  // namespace batch
