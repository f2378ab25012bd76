/*
 * Reads byte ranges of one file through a handle held for the object's lifetime. A failed open is
 * kept as a negative handle, which makes every read_at return nullopt.
 */
#include "batch/file_slices.h"

#include <cstdint>

#include "io/platform.h"

namespace batch {

FileSlices::FileSlices(const std::string& path) : handle_(io::platform().open_existing(path, io::Access::read_only)) {}

FileSlices::~FileSlices() {
  if (handle_ >= 0) io::platform().close(handle_);
}

std::optional<std::string> FileSlices::read_at(std::size_t offset, std::size_t n) const {
  if (handle_ < 0 || io::platform().seek(handle_, static_cast<std::int64_t>(offset)) < 0) return std::nullopt;
  std::string bytes(n, '\0');
  std::size_t got = 0;
  // A read may give fewer bytes than asked for, so it is repeated until n are there or the file
  // ends.
  while (got < n) {
    const std::int64_t k = io::platform().read(handle_, bytes.data() + got, n - got);
    if (k < 0) return std::nullopt;
    if (k == 0) break;
    got += static_cast<std::size_t>(k);
  }
  bytes.resize(got);
  return bytes;
}

}  // namespace batch
