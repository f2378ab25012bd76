/*
 * Reads whole files through the platform, block by block, until a read returns zero or less. A
 * failed open or read gives nullopt, while an empty file gives an empty string.
 */
#include "tools/file_bytes.h"

#include "io/platform.h"

namespace tools {
namespace {

constexpr std::size_t kBlock = 65536;

}  // namespace

int read_to_end(io::Platform& platform, int handle, std::string& bytes) {
  for (;;) {
    const std::size_t had = bytes.size();
    bytes.resize(had + kBlock);
    const std::int64_t k = platform.read(handle, bytes.data() + had, kBlock);
    // Cuts the block to what arrived: a short read leaves no padding, a failed one keeps the
    // earlier bytes.
    bytes.resize(had + static_cast<std::size_t>(k > 0 ? k : 0));
    if (k <= 0) return static_cast<int>(k);
  }
}

int read_to_end(int handle, std::string& bytes) { return read_to_end(io::platform(), handle, bytes); }

std::optional<std::string> read_file(io::Platform& platform, const std::string& path) {
  const int handle = platform.open_existing(path, io::Access::read_only);
  if (handle < 0) return std::nullopt;
  std::string bytes;
  const int end = read_to_end(platform, handle, bytes);
  platform.close(handle);
  if (end < 0) return std::nullopt;
  return bytes;
}

std::optional<std::string> read_file(const std::string& path) { return read_file(io::platform(), path); }

}  // namespace tools
