#pragma once
// Conversion of one free-format value text to a single-precision number.
#include <array>
#include <bit>
#include <cstdint>
#include <string_view>

namespace io {

enum class ConvStatus {
  ok,
  not_a_number,     // the text is not a number of the accepted form (6103)
  double_overflow,  // magnitude beyond double precision (6102)
  float_overflow,   // nearest double exceeds 0x1.fffffe0000001p+127 in magnitude (6104)
};

// Accepted form: [+-] mantissa [exponent], mantissa = digits with at most one '.',
// at least one digit; exponent = [EeDd][+-]digits or [+-]digits (no letter).
// The text is converted to the nearest double, then to the nearest float (ties to even).
// Underflow gives a subnormal or a zero of the text's sign; "-0" gives negative zero.
// On a failure `out` is left unchanged. Never throws.
ConvStatus decimal_to_float(std::string_view text, float& out) noexcept;

// Converts the longest prefix of [p, end) that has the accepted form, as above, and sets
// `stop` to its end (to p, with not_a_number, when no prefix has the form). A scanner
// that finds a separator at `stop` has the value of the whole text in one pass.
// Inline: the scanner calls it for every value; the rare forms are out of line.
inline ConvStatus scan_decimal(const char* p, const char* end, const char*& stop, float& out) noexcept;

// As scan_decimal, for a record's text: *end is readable and is the record's
// terminator (CR, LF or NUL), which ends every run of the scan without a bound check.
inline ConvStatus scan_terminated_decimal(const char* p, const char* end, const char*& stop, float& out) noexcept;

namespace decimal {

// Largest double that still rounds to FLT_MAX without failing: FLT_MAX plus one
// unit in the last place of double precision. Anything above it fails.
inline constexpr double kFloatLimit = 0x1.fffffe0000001p+127;

// Powers of ten that are exact in double, for the exact-operand fast path.
inline constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                    1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                    1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Rounded reciprocals of the powers of ten. w * kInvPow10[k] lies within 2.5 units in
// the last place of the correctly rounded w / 10^k, which is enough to round it to
// the right float unless it lies next to the midpoint between two floats.
inline constexpr double kInvPow10[] = {1e-0,  1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,
                                       1e-8,  1e-9,  1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15,
                                       1e-16, 1e-17, 1e-18, 1e-19, 1e-20, 1e-21, 1e-22};

// The digit's value, or 10 or more for any other character.
inline unsigned digit_value(char c) noexcept { return static_cast<unsigned char>(c) - unsigned{'0'}; }

inline bool is_digit(char c) noexcept { return digit_value(c) < 10; }

// Whether c can start an exponent: a letter E or D of either case, or a sign. A table:
// one look-up after every value.
inline constexpr auto kExponentStarts = [] {
  std::array<bool, 256> t{};
  for (const char c : {'E', 'e', 'D', 'd', '+', '-'}) t[static_cast<unsigned char>(c)] = true;
  return t;
}();
inline bool starts_exponent(char c) noexcept { return kExponentStarts[static_cast<unsigned char>(c)]; }

// Whether a normal double lies within 8 units in its last place of a value halfway
// between two floats: its 29 low mantissa bits, which float rounding drops, are
// then close to 1 followed by 28 zeros. Near such a point a division decides.
inline bool near_float_midpoint(double q) noexcept {
  constexpr std::uint64_t kDropped = (std::uint64_t{1} << 29) - 1;
  constexpr std::uint64_t kHalf = std::uint64_t{1} << 28;
  const std::uint64_t low = std::bit_cast<std::uint64_t>(q) & kDropped;
  return low - (kHalf - 8) <= 16;
}

// Signed zero or the float nearest to the (positive) double `d`, with the bound check.
inline ConvStatus finish(double d, bool negative, float& out) noexcept {
  if (d > kFloatLimit) return ConvStatus::float_overflow;
  const float f = static_cast<float>(d);
  out = negative ? -f : f;
  return ConvStatus::ok;
}

// An exponent's value and the end of its text.
struct Exponent {
  std::int64_t value;
  const char* end;
};

// The exponent that starts at p (see starts_exponent); value 0 ending at p when no
// digits follow, the exponent then not being part of the number.
Exponent scan_exponent(const char* p, const char* end) noexcept;

// The value of integer digits, fraction digits and an exponent, correctly rounded
// whatever their length and range: the path for texts the fast path cannot take.
ConvStatus convert_long_form(std::string_view int_digits, std::string_view frac_digits,
                             std::int64_t exponent, bool negative, float& out) noexcept;

}  // namespace decimal

namespace decimal {

// How a scan finds the end of its text: by checking the bound, or at a terminator.
enum class Bound { checked, terminated };

// The correctly rounded value of the digits gathered in `w` (int_len integer digits,
// then frac_len fraction digits) times 10^exponent.
inline ConvStatus convert(std::uint64_t w, const char* int_begin, std::ptrdiff_t int_len, const char* frac_begin,
                          std::ptrdiff_t frac_len, std::int64_t exponent, bool negative, float& out) noexcept {
  // Fast path: the digits fit a double exactly and so does the power of ten, so a
  // single multiplication or division gives the correctly rounded double.
  if (int_len + frac_len <= 19) {
    if (w == 0) {  // all digits zero, whatever the exponent
      out = negative ? -0.0f : 0.0f;
      return ConvStatus::ok;
    }
    const std::int64_t e10 = exponent - frac_len;
    if (w <= (std::uint64_t{1} << 53) && e10 >= -22 && e10 <= 22) {
      const double d = static_cast<double>(w);
      if (e10 >= 0) return finish(d * kPow10[e10], negative, out);
      const double q = d * kInvPow10[-e10];
      if (!near_float_midpoint(q)) return finish(q, negative, out);
      return finish(d / kPow10[-e10], negative, out);
    }
  }
  return convert_long_form(std::string_view(int_begin, static_cast<std::size_t>(int_len)),
                           std::string_view(frac_begin, static_cast<std::size_t>(frac_len)), exponent,
                           negative, out);
}

// The fast path above for the most common texts: no exponent and at most 15 digits.
// Then w < 2^53 and 10^frac_len are exact, the value is far below the float limit,
// and w == 0 gives a zero of the text's sign on its own.
inline void convert_short(std::uint64_t w, std::ptrdiff_t frac_len, bool negative, float& out) noexcept {
  const double d = static_cast<double>(static_cast<std::int64_t>(w));  // w < 2^53: a signed conversion
  double q = d * kInvPow10[frac_len];
  if (near_float_midpoint(q)) q = d / kPow10[frac_len];
  const float f = static_cast<float>(q);
  out = negative ? -f : f;
}

// Whether q is inside the text; a terminator is no digit, point, sign or letter.
template <Bound kBound>
inline bool inside(const char* q, const char* end) noexcept {
  return kBound == Bound::terminated || q != end;
}

// The end of the scan for the texts the short path leaves: no digit, more than 15
// digits, or an exponent. The mantissa is scanned: its digits in [int_begin, int_end)
// and [frac_begin, p), gathered in w as far as it holds them.
template <Bound kBound>
[[gnu::noinline]] ConvStatus scan_rare(const char* begin, const char* int_begin, const char* int_end,
                                       const char* frac_begin, const char* p, const char* end, std::uint64_t w,
                                       bool negative, const char*& stop, float& out) noexcept {
  const std::ptrdiff_t int_len = int_end - int_begin;
  const std::ptrdiff_t frac_len = p - frac_begin;
  if (int_len + frac_len == 0) {
    stop = begin;
    return ConvStatus::not_a_number;
  }
  std::int64_t exponent = 0;
  stop = p;
  if (inside<kBound>(p, end) && starts_exponent(*p)) {
    const Exponent e = scan_exponent(p, end);
    exponent = e.value;
    stop = e.end;
  }
  return convert(w, int_begin, int_len, frac_begin, frac_len, exponent, negative, out);
}

// Always inline: a record's reader scans every value through it; the rare forms leave
// through scan_rare.
template <Bound kBound>
[[gnu::always_inline]] inline ConvStatus scan(const char* p, const char* const end, const char*& stop,
                                              float& out) noexcept {
  const char* const begin = p;
  bool negative = false;
  if (inside<kBound>(p, end) && (*p == '+' || *p == '-')) [[unlikely]] {
    negative = *p == '-';
    ++p;
  }

  // The character at q as digit_value gives it; 10 past the end of the text.
  auto value_at = [end](const char* q) noexcept { return inside<kBound>(q, end) ? digit_value(*q) : 10u; };

  // Mantissa: integer digits, optional point, fraction digits. Alongside, the digits
  // are gathered into `w` for the fast paths; with at most 19 digits in all (leading
  // zeros included) w holds them exactly.
  std::uint64_t w = 0;
  const char* const int_begin = p;
  unsigned d = value_at(p);
  for (; d < 10; d = value_at(++p)) w = w * 10 + d;
  const char* const int_end = p;
  const char* frac_begin = p;
  if (d == digit_value('.')) {
    frac_begin = ++p;
    for (d = value_at(p); d < 10; d = value_at(++p)) w = w * 10 + d;
  }
  // One to fifteen digits and no exponent: the short conversion. d is the value of
  // the character at p, whose class it keeps (past the end: ':', which starts none).
  const auto digits = static_cast<std::size_t>((int_end - int_begin) + (p - frac_begin));
  if (digits - 1 < 15 && !starts_exponent(static_cast<char>(d + '0'))) [[likely]] {
    stop = p;
    convert_short(w, p - frac_begin, negative, out);
    return ConvStatus::ok;
  }
  // Through locals of its own, so that the caller's stay in registers on the short path.
  const char* rare_stop = nullptr;
  float rare_value = 0.0f;
  const ConvStatus status =
      scan_rare<kBound>(begin, int_begin, int_end, frac_begin, p, end, w, negative, rare_stop, rare_value);
  stop = rare_stop;
  if (status == ConvStatus::ok) out = rare_value;
  return status;
}

}  // namespace decimal

inline ConvStatus scan_decimal(const char* p, const char* end, const char*& stop, float& out) noexcept {
  return decimal::scan<decimal::Bound::checked>(p, end, stop, out);
}

inline ConvStatus scan_terminated_decimal(const char* p, const char* end, const char*& stop, float& out) noexcept {
  return decimal::scan<decimal::Bound::terminated>(p, end, stop, out);
}

}  // namespace io
