// Sweeps of the fixed-field renderer against a plain decimal-string model: the exact
// decimal expansion of each float (from glibc, which prints exact digits when asked
// for enough of them), rounded half up by digit-string arithmetic.
#include "io/fixed_field.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/float_bits.h"

namespace {

using testing_support::bits;
using testing_support::hex;

// ---------------------------------------------------------------------------
// Exact decimal value of a non-negative float: the integer `digits` (most
// significant first, no leading zeros, empty for zero) times 10^-places.
struct Exact {
  char digits[256];
  int len = 0;
  int places = 0;
};

void strip_leading_zeros(Exact& x) {
  int i = 0;
  while (i < x.len && x.digits[i] == '0') ++i;
  if (i == 0) return;
  std::memmove(x.digits, x.digits + i, static_cast<std::size_t>(x.len - i));
  x.len -= i;
}

// Every float is an integer below 2^24 times 2^(ex-24), so ex-24 binary places,
// and as many decimal places, hold it exactly.
int places_for(float a, int* mantissa_out = nullptr) {
  int ex = 0;
  const double f = std::frexp(static_cast<double>(a), &ex);
  if (mantissa_out) *mantissa_out = static_cast<int>(std::ldexp(f, 24));
  return std::max(0, 24 - ex);
}

// Parses "123.456" into digits and places.
void from_fixed_text(const char* text, Exact& x) {
  x.len = 0;
  x.places = 0;
  bool after_point = false;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c == '.') {
      after_point = true;
      continue;
    }
    x.digits[x.len++] = *c;
    if (after_point) ++x.places;
  }
  strip_leading_zeros(x);
}

// One glibc conversion per float.
Exact exact_by_printf(float a) {
  char buf[320];
  std::snprintf(buf, sizeof buf, "%.*f", places_for(a), static_cast<double>(a));
  Exact x;
  from_fixed_text(buf, x);
  return x;
}

// Exact digits of 2^q, from glibc once per q, for the faster variant below.
class PowersOfTwo {
 public:
  static constexpr int kLow = -180;
  static constexpr int kHigh = 110;
  PowersOfTwo() {
    for (int q = kLow; q <= kHigh; ++q) {
      char buf[320];
      std::snprintf(buf, sizeof buf, "%.*f", std::max(0, -q), std::ldexp(1.0, q));
      from_fixed_text(buf, table_[static_cast<std::size_t>(q - kLow)]);
    }
  }
  const Exact& of(int q) const { return table_[static_cast<std::size_t>(q - kLow)]; }

 private:
  Exact table_[kHigh - kLow + 1];
};

const PowersOfTwo& powers_of_two() {
  static const PowersOfTwo table;
  return table;
}

// The float as mantissa times 2^q, its digits by long multiplication of the
// digits of 2^q. Much cheaper than a glibc call per float; checked against it
// in the magnitude sweeps.
Exact exact_by_multiplication(float a) {
  Exact x;
  if (a == 0.0f) return x;
  int mantissa = 0;
  int ex = 0;
  std::frexp(static_cast<double>(a), &ex);
  places_for(a, &mantissa);
  const Exact& p = powers_of_two().of(ex - 24);
  char rev[256];
  int n = 0;
  std::uint32_t carry = 0;  // below 10 * 2^24
  for (int i = p.len - 1; i >= 0; --i) {
    carry += static_cast<std::uint32_t>(p.digits[i] - '0') * static_cast<std::uint32_t>(mantissa);
    rev[n++] = static_cast<char>('0' + carry % 10);
    carry /= 10;
  }
  while (carry > 0) {
    rev[n++] = static_cast<char>('0' + carry % 10);
    carry /= 10;
  }
  for (int i = 0; i < n; ++i) x.digits[i] = rev[n - 1 - i];
  x.len = n;
  x.places = p.places;
  strip_leading_zeros(x);
  return x;
}

bool same_value(const Exact& a, const Exact& b) {
  // Both forms may carry trailing zeros in their places; compare without them.
  auto trimmed = [](const Exact& x, int& len, int& places) {
    len = x.len;
    places = x.places;
    while (len > 0 && places > 0 && x.digits[len - 1] == '0') {
      --len;
      --places;
    }
  };
  int la = 0, pa = 0, lb = 0, pb = 0;
  trimmed(a, la, pa);
  trimmed(b, lb, pb);
  return la == lb && pa == pb && std::memcmp(a.digits, b.digits, static_cast<std::size_t>(la)) == 0;
}

// ---------------------------------------------------------------------------
// The model: digit string s and exponent e with value 0.s * 10^e.
struct Decimal {
  char s[256];
  int len = 0;
  int e = 0;
};

// Adds one in the last place of s; a carry out of the first digit gives 0.1 * 10^(e+1).
void increment(Decimal& x) {
  int i = x.len - 1;
  while (i >= 0 && x.s[i] == '9') x.s[i--] = '0';
  if (i >= 0) {
    ++x.s[i];
  } else {
    x.s[0] = '1';
    ++x.e;
  }
}

// Keeps the first n digits (padding with zeros), half up on the digit after them.
void round_half_up(Decimal& x, int n) {
  const bool up = n < x.len && x.s[n] >= '5';
  for (int i = x.len; i < n; ++i) x.s[i] = '0';
  x.len = n;
  if (up) {
    if (n == 0) {
      x.s[0] = '1';
      x.len = 1;
      ++x.e;
    } else {
      increment(x);
    }
  }
}

// What the field shows for a magnitude, without the sign: the integer digits without
// leading zeros (a lone 0 when there are none and no decimals), the point, d decimals.
struct Shown {
  char text[160];
  int len = 0;
  bool nonzero = false;
};

Shown model_shown(const Exact& exact, int d) {
  Decimal x;
  std::memcpy(x.s, exact.digits, static_cast<std::size_t>(exact.len));
  x.len = exact.len;
  x.e = exact.len - exact.places;
  if (x.len == 0) x.e = 0;
  if (x.len > 17) round_half_up(x, 17);
  while (x.len > 0 && x.s[x.len - 1] == '0') --x.len;

  const int keep = std::min(x.e + d, 7);
  if (keep < 0 || x.len == 0) {
    x.len = 0;
  } else {
    round_half_up(x, keep);
  }
  // The digit at index i of s has the place value 10^(e-1-i).
  auto digit_at = [&](int i) { return i >= 0 && i < x.len ? x.s[i] : '0'; };
  Shown shown;
  for (int i = 0; i < x.e; ++i) {
    const char c = digit_at(i);
    if (shown.len > 0 || c != '0') shown.text[shown.len++] = c;
  }
  if (shown.len == 0 && d == 0) shown.text[shown.len++] = '0';
  shown.text[shown.len++] = '.';
  for (int j = 1; j <= d; ++j) shown.text[shown.len++] = digit_at(x.e + j - 1);
  shown.nonzero = std::any_of(x.s, x.s + x.len, [](char c) { return c != '0'; });
  return shown;
}

// The field of w columns for the shown magnitude and a sign.
void model_field(const Shown& shown, bool negative, int w, char* out) {
  const bool minus = negative && shown.nonzero;
  const int len = shown.len + (minus ? 1 : 0);
  if (len > w) {
    std::memset(out, '*', static_cast<std::size_t>(w));
    return;
  }
  std::memset(out, ' ', static_cast<std::size_t>(w - len));
  if (minus) out[w - len] = '-';
  std::memcpy(out + w - shown.len, shown.text, static_cast<std::size_t>(shown.len));
}

// ---------------------------------------------------------------------------
// Checking, spread over threads.
struct Failures {
  std::uint64_t checked = 0;
  std::uint64_t failed = 0;
  std::vector<std::string> first;

  void add(const std::string& what) {
    if (++failed <= 10) first.push_back(what);
  }
  void merge(const Failures& o) {
    checked += o.checked;
    failed += o.failed;
    for (const std::string& s : o.first) {
      if (first.size() < 10) first.push_back(s);
    }
  }
};

// Checks +a and -a in a field of w columns with d decimals.
void check_both_signs(float a, const Exact& exact, int w, int d, Failures& f) {
  const Shown shown = model_shown(exact, d);
  char want[64];
  char got[64];
  for (const bool negative : {false, true}) {
    const float v = negative ? -a : a;
    model_field(shown, negative, w, want);
    io::render_fixed_field(v, w, d, got);
    ++f.checked;
    if (!std::equal(got, got + w, want)) {
      const auto text = [w](const char* field) { return std::string(field, static_cast<std::size_t>(w)); };
      f.add(hex(v) + " w=" + std::to_string(w) + " d=" + std::to_string(d) + ": got '" + text(got) +
            "', want '" + text(want) + "'");
    }
  }
}

// Runs body(begin, end, failures) over [0, count) in parallel chunks.
Failures run_parallel(std::uint64_t count,
                      const std::function<void(std::uint64_t, std::uint64_t, Failures&)>& body) {
  powers_of_two();  // built before the threads start
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  const std::uint64_t chunk = std::max<std::uint64_t>(1, count / (threads * 16) + 1);
  std::atomic<std::uint64_t> next{0};
  std::vector<Failures> results(threads);
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      for (;;) {
        const std::uint64_t begin = next.fetch_add(chunk);
        if (begin >= count) break;
        body(begin, std::min(count, begin + chunk), results[t]);
      }
    });
  }
  for (std::thread& th : pool) th.join();
  Failures all;
  for (const Failures& r : results) all.merge(r);
  return all;
}

void report(const Failures& f, const char* what) {
  std::printf("%s: %llu fields checked\n", what, static_cast<unsigned long long>(f.checked));
  EXPECT_EQ(f.failed, 0u) << what;
  for (const std::string& s : f.first) ADD_FAILURE() << s;
}

float from_bits(std::uint32_t b) { return std::bit_cast<float>(b); }

// Every stride-th float of [low, high), both signs, checked with one glibc conversion
// each; the faster digit source used by the boundary sweeps is checked against it.
void sweep_magnitudes(float low, float high, std::uint32_t stride, int w, int d, const char* what) {
  const std::uint32_t b0 = bits(low);
  const std::uint64_t count = (bits(high) - b0) / stride;
  const Failures f = run_parallel(count, [&](std::uint64_t begin, std::uint64_t end, Failures& out) {
    for (std::uint64_t i = begin; i < end; ++i) {
      const float a = from_bits(b0 + static_cast<std::uint32_t>(i * stride));
      const Exact exact = exact_by_printf(a);
      if (!same_value(exact, exact_by_multiplication(a))) out.add("digit sources differ for " + hex(a));
      check_both_signs(a, exact, w, d, out);
    }
  });
  report(f, what);
}

// Around each boundary(k) for k in [k0, k1): the nearest float and three floats on
// each side, both signs. Windows that overlap are walked once.
void sweep_boundaries(std::uint64_t k0, std::uint64_t k1, const std::function<double(std::uint64_t)>& boundary,
                      int w, int d, Failures& total) {
  const Failures f = run_parallel(k1 - k0, [&](std::uint64_t begin, std::uint64_t end, Failures& out) {
    std::uint32_t done_up_to = 0;  // bit pattern after the last float checked in this chunk
    for (std::uint64_t k = k0 + begin; k < k0 + end; ++k) {
      const std::uint32_t centre = bits(static_cast<float>(boundary(k)));
      for (std::uint32_t b = std::max(centre - 3, done_up_to); b <= centre + 3; ++b) {
        const float a = from_bits(b);
        check_both_signs(a, exact_by_multiplication(a), w, d, out);
      }
      done_up_to = centre + 4;
    }
  });
  total.merge(f);
}

// ---------------------------------------------------------------------------

TEST(FixedFieldSweep, EightColumnsAllMagnitudes) {
  // From well below half a unit of the last decimal to twice the asterisk threshold.
  sweep_magnitudes(0x1p-16f, 0x1p11f, 113, 8, 4, "8 columns, 4 decimals, magnitudes");
}

TEST(FixedFieldSweep, TenColumnsAllMagnitudes) {
  // From below 0.5 to twice the asterisk threshold.
  sweep_magnitudes(0x1p-3f, 0x1p31f, 143, 10, 0, "10 columns, no decimals, magnitudes");
}

TEST(FixedFieldSweep, EightColumnsRoundingBoundaries) {
  // Every k * 10^-4 + 0.5 * 10^-4 up to beyond 1000, the asterisk threshold.
  Failures f;
  sweep_boundaries(0, 10'000'100, [](std::uint64_t k) { return (2.0 * static_cast<double>(k) + 1.0) * 5e-5; },
                   8, 4, f);
  report(f, "8 columns, 4 decimals, boundaries");
}

TEST(FixedFieldSweep, TenColumnsRoundingBoundaries) {
  Failures f;
  // Below 10^7 the last shown digit is the units digit: every half-integer.
  sweep_boundaries(0, 10'000'000, [](std::uint64_t k) { return static_cast<double>(k) + 0.5; }, 10, 0, f);
  // From 10^7 to 10^9 seven significant digits are shown: the tens, then the hundreds.
  sweep_boundaries(1'000'000, 10'000'000, [](std::uint64_t k) { return static_cast<double>(k) * 10.0 + 5.0; },
                   10, 0, f);
  sweep_boundaries(1'000'000, 10'001'000, [](std::uint64_t k) { return static_cast<double>(k) * 100.0 + 50.0; },
                   10, 0, f);
  report(f, "10 columns, no decimals, boundaries");
}

// Every finite magnitude, coarsely, for both fields; and random widths and decimals.
TEST(FixedFieldSweep, WholeFloatRangeAndOtherFields) {
  const Failures programs = run_parallel(0x7F7FFFFFu / 4099, [](std::uint64_t begin, std::uint64_t end, Failures& out) {
    for (std::uint64_t i = begin; i < end; ++i) {
      const float a = from_bits(static_cast<std::uint32_t>(i * 4099));
      const Exact exact = exact_by_printf(a);
      check_both_signs(a, exact, 8, 4, out);
      check_both_signs(a, exact, 10, 0, out);
    }
  });
  report(programs, "whole range, both program fields");

  const Failures others = run_parallel(400'000, [](std::uint64_t begin, std::uint64_t end, Failures& out) {
    for (std::uint64_t i = begin; i < end; ++i) {
      // splitmix64 of the index: the same cases on every run.
      std::uint64_t z = (i + 1) * 0x9E3779B97F4A7C15ull;
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
      z ^= z >> 31;
      const float a = from_bits(static_cast<std::uint32_t>(z) % 0x7F800000u);
      const int w = 1 + static_cast<int>((z >> 32) % 64);
      const int d = static_cast<int>((z >> 40) % static_cast<std::uint64_t>(w));
      check_both_signs(a, exact_by_printf(a), w, d, out);
    }
  });
  report(others, "whole range, other widths and decimals");
}

}  // namespace
