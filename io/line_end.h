#pragma once
// Finding where a record ends: its LF, and the first CR in front of it, which ends the
// record's data. One pass over the bytes finds both.
#include <bit>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace io {

// Offsets in the searched bytes: `lf` of the first LF (the length when there is none)
// and `data` of the first CR before it (lf when there is none).
struct LineEnd {
  std::size_t data;
  std::size_t lf;
};

namespace line_end_detail {

// The line end once the first CR or LF is known to be at `at`.
inline LineEnd from_first(const char* b, std::size_t n, std::size_t at) noexcept {
  if (b[at] == '\n') return {at, at};
  if (at + 1 < n && b[at + 1] == '\n') return {at, at + 1};  // the usual CR LF
  const void* lf = std::memchr(b + at + 1, '\n', n - at - 1);
  return {at, lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - b) : n};
}

}  // namespace line_end_detail

// The end of the record that starts at b, within the n bytes there.
inline LineEnd find_line_end(const char* b, std::size_t n) noexcept {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    const auto marks = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr))));
    if (marks != 0) return line_end_detail::from_first(b, n, i + static_cast<std::size_t>(std::countr_zero(marks)));
  }
#endif
  for (; i < n; ++i)
    if (b[i] == '\n' || b[i] == '\r') return line_end_detail::from_first(b, n, i);
  return {n, n};
}

}  // namespace io
