#pragma once
// A file's content kept in memory: a run of bytes that grows at its end and is cut
// back. Room taken at the end is left unset for the caller to fill, so that placing a
// record costs one copy and no fill.
#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace io {

class ByteImage {
 public:
  // Never null, so that an empty image can be searched like any other.
  const char* data() const noexcept { return bytes_ ? bytes_.get() : ""; }
  std::size_t size() const noexcept { return size_; }

  // n more bytes at the end, unset; their start. Valid until the next growth.
  char* grow(std::size_t n) {
    if (capacity_ - size_ < n) reserve(size_ + n);
    char* at = bytes_.get() + size_;
    size_ += n;
    return at;
  }
  void append(std::string_view bytes) {
    if (!bytes.empty()) std::memcpy(grow(bytes.size()), bytes.data(), bytes.size());
  }
  // Cuts the image back to its first n bytes.
  void cut(std::size_t n) noexcept {
    assert(n <= size_);
    size_ = n;
  }
  void clear() noexcept { size_ = 0; }

 private:
  void reserve(std::size_t need) {
    const std::size_t capacity = std::max({need, 2 * capacity_, std::size_t{256}});
    auto bytes = std::make_unique_for_overwrite<char[]>(capacity);
    if (size_ > 0) std::memcpy(bytes.get(), bytes_.get(), size_);
    bytes_ = std::move(bytes);
    capacity_ = capacity;
  }

  std::unique_ptr<char[]> bytes_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace io
