#include "io/fixed_field.h"

#include <bit>
#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace io {
namespace {

using u32 = std::uint32_t;
using u64 = std::uint64_t;
__extension__ typedef unsigned __int128 u128;

constexpr int kKeptDigits = 17;  // significant digits kept from the exact value
constexpr int kShownDigits = 7;  // at most this many significant digits are shown

constexpr u128 pow10_u128(int k) {
  u128 p = 1;
  for (int i = 0; i < k; ++i) p *= 10;
  return p;
}

struct Pow10Table {
  u128 p[39];
  constexpr Pow10Table() : p{} {
    for (int k = 0; k < 39; ++k) p[k] = pow10_u128(k);
  }
};
constexpr Pow10Table kPow10{};

constexpr u64 pow10_u64(int k) { return static_cast<u64>(kPow10.p[k]); }

// The magnitude rounded half up to 17 significant digits: digits * 10^(exp10 - 17),
// with 10^16 <= digits < 10^17, so that exp10 counts the digits before the point
// (negative for leading zeros after it). Zero is digits 0, exp10 0.
struct Kept {
  u64 digits;
  int exp10;
};

// Half up to 17 digits needs only the truncated 18th digit: the tail beyond it
// is below one unit of that digit and cannot change whether it reaches 5.
Kept keep_from_truncated(u64 truncated18, int exp10) {
  u64 digits = truncated18 / 10 + (truncated18 % 10 >= 5 ? 1 : 0);
  if (digits == pow10_u64(kKeptDigits)) {
    digits = pow10_u64(kKeptDigits - 1);
    ++exp10;
  }
  return {digits, exp10};
}

// Exact for every float whose decimal exponent is at least -13: the float is
// m * 2^e, and floor(m * 2^e * 10^k) for the k that yields 18 or 19 digits fits
// 128-bit arithmetic (m < 2^24, 10^k < 2^104).
Kept keep_fast(u32 m, int e, int exp10_low) {
  // exp10_low is the decimal exponent of 2^floor(log2 x); the value's own is that or one more.
  const int k = 18 - exp10_low;
  u64 p;
  if (e >= 0) {
    const u128 x = static_cast<u128>(m) << e;
    p = static_cast<u64>(k >= 0 ? x * kPow10.p[k] : x / kPow10.p[-k]);
  } else {
    assert(k <= 31 && -e < 128);
    p = static_cast<u64>((static_cast<u128>(m) * kPow10.p[k]) >> -e);
  }
  // p = floor(x * 10^k) has 18 or 19 digits.
  assert(p >= pow10_u64(17) && p < pow10_u64(19));
  if (p >= pow10_u64(18)) return keep_from_truncated(p / 10, exp10_low + 1);
  return keep_from_truncated(p, exp10_low);
}

// For the tiniest magnitudes: glibc prints the exact decimal expansion when given
// enough digits (a float has at most 112 significant decimal digits).
Kept keep_slow(float magnitude) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "%.120e", static_cast<double>(magnitude));
  // buf: d.ddd...de[+-]xx
  u64 truncated18 = static_cast<u64>(buf[0] - '0');
  for (int i = 2; i < 19; ++i) truncated18 = truncated18 * 10 + static_cast<u64>(buf[i] - '0');
  const char* ep = std::strchr(buf, 'e');
  assert(ep != nullptr);
  int x = 0;
  for (const char* c = ep + 2; *c != '\0'; ++c) x = x * 10 + (*c - '0');
  if (ep[1] == '-') x = -x;
  return keep_from_truncated(truncated18, x + 1);
}

int digit_count(u64 r) {
  int n = 1;
  while (r >= 10) {
    r /= 10;
    ++n;
  }
  return n;
}

void fill_asterisks(char* out, int w) { std::memset(out, '*', static_cast<std::size_t>(w)); }

// Rounds the kept digits to the shown value and writes the field. The shown value,
// in units of the last decimal place, is rounded * 10^zeros.
void write_field(bool negative, Kept kept, int w, int d, char* out) {
  int n = kept.exp10 + d;  // significant digits that reach the last decimal place
  int zeros = 0;
  u64 rounded = 0;
  if (n >= 0) {
    if (n > kShownDigits) {
      zeros = n - kShownDigits;
      n = kShownDigits;
    }
    const u64 unit = pow10_u64(kKeptDigits - n);
    rounded = (kept.digits + unit / 2) / unit;
  }
  const int len = rounded == 0 ? 0 : digit_count(rounded) + zeros;
  const int int_len = len > d ? len - d : (d == 0 ? 1 : 0);
  const bool minus = negative && rounded != 0;
  const int text_len = (minus ? 1 : 0) + int_len + 1 + d;
  if (text_len > w) {
    fill_asterisks(out, w);
    return;
  }
  // Right to left: trailing zeros, then the rounded digits, then leading zeros.
  char* p = out + w;
  auto next_digit = [&]() -> char {
    if (zeros > 0) {
      --zeros;
      return '0';
    }
    const char c = static_cast<char>('0' + rounded % 10);
    rounded /= 10;
    return c;
  };
  for (int i = 0; i < d; ++i) *--p = next_digit();
  *--p = '.';
  for (int i = 0; i < int_len; ++i) *--p = next_digit();
  if (minus) *--p = '-';
  std::memset(out, ' ', static_cast<std::size_t>(p - out));
}

}  // namespace

void render_fixed_field(float v, int w, int d, char* out) noexcept {
  assert(w >= 1 && w <= 64 && d >= 0 && d < w);
  const u32 bits = std::bit_cast<u32>(v);
  const bool negative = (bits >> 31) != 0;
  const u32 biased = (bits >> 23) & 0xFFu;
  const u32 fraction = bits & 0x7FFFFFu;
  assert(biased != 0xFFu);  // finite values only

  if (biased == 0 && fraction == 0) {
    write_field(false, Kept{0, 0}, w, d, out);
    return;
  }
  const u32 m = biased == 0 ? fraction : (fraction | 0x800000u);
  const int e = biased == 0 ? -149 : static_cast<int>(biased) - 150;
  const int log2_floor = (31 - std::countl_zero(m)) + e;
  // Decimal exponent of 2^log2_floor: floor(log2_floor * log10(2)) + 1.
  const int exp10_low = ((log2_floor * 78913) >> 18) + 1;

  // Below half a unit of the last decimal place even after rounding up: zero.
  if (exp10_low + 1 + d < 0) {
    write_field(false, Kept{0, 0}, w, d, out);
    return;
  }
  // At least exp10_low integer digits: too wide whatever the rounding.
  if (exp10_low >= 1 && exp10_low + 1 + d + (negative ? 1 : 0) > w) {
    fill_asterisks(out, w);
    return;
  }
  const Kept kept = exp10_low >= -13 ? keep_fast(m, e, exp10_low) : keep_slow(negative ? -v : v);
  write_field(negative, kept, w, d, out);
}

}  // namespace io
