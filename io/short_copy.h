#pragma once
// Copies and fills of a few dozen bytes, as overlapping 16-, 8-, 4- and 1-byte moves. A compiler
// that knows such a copy is short may expand memcpy into a string instruction whose
// start-up costs more than the copy; these stay plain loads and stores.
#include <cstddef>
#include <cstring>

namespace io {

// Copies n bytes from src to dst; the ranges do not overlap.
inline void short_copy(char* dst, const char* src, std::size_t n) noexcept {
  if (n >= 16) {
    for (std::size_t i = 0; i + 16 < n; i += 16) std::memcpy(dst + i, src + i, 16);
    std::memcpy(dst + n - 16, src + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(dst, src, 8);
    std::memcpy(dst + n - 8, src + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(dst, src, 4);
    std::memcpy(dst + n - 4, src + n - 4, 4);
  } else {
    for (std::size_t i = 0; i < n; ++i) dst[i] = src[i];
  }
}

// Sets n bytes at dst to c, with the same moves.
inline void short_fill(char* dst, char c, std::size_t n) noexcept {
  char run[16];
  std::memset(run, c, sizeof run);
  if (n >= 16) {
    for (std::size_t i = 0; i + 16 < n; i += 16) std::memcpy(dst + i, run, 16);
    std::memcpy(dst + n - 16, run, 16);
  } else {
    short_copy(dst, run, n);
  }
}

}  // namespace io
