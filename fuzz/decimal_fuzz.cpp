// Fuzz target: the conversion of a value text to single precision, against a
// reference built from the C library: the text's form checked on its own, its
// exponent spelled for strtod (which rounds correctly to double), the double rounded
// to float by the cast (to nearest, ties to even), the two range limits applied.
//
// Input: the value text. Checked for decimal_to_float on the whole text, and for
// scan_decimal (the scanner's one-pass conversion) that it stops at the end of the
// longest prefix of the accepted form and converts that prefix alike.
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "io/decimal_to_float.h"

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::size_t digits(std::string_view t, std::size_t i) {
  while (i < t.size() && is_digit(t[i])) ++i;
  return i;
}

// The end of the sign and mantissa at the front of the text, or 0 when the mantissa
// has no digit.
std::size_t mantissa_end(std::string_view t) {
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  const std::size_t int_end = digits(t, i);
  std::size_t m_end = int_end;
  bool any = int_end > i;
  if (m_end < t.size() && t[m_end] == '.') {
    const std::size_t frac_end = digits(t, m_end + 1);
    any = any || frac_end > m_end + 1;
    m_end = frac_end;
  }
  return any ? m_end : 0;
}

// Whether the whole text has the accepted form; if so, `spelled` is the text for strtod.
bool reference_form(std::string_view t, std::string& spelled) {
  const std::size_t m_end = mantissa_end(t);
  if (m_end == 0) return false;
  spelled = std::string(t.substr(0, m_end));
  if (m_end == t.size()) return true;
  std::size_t e = m_end;
  if (t[e] == 'E' || t[e] == 'e' || t[e] == 'D' || t[e] == 'd') ++e;
  std::string sign;
  if (e < t.size() && (t[e] == '+' || t[e] == '-')) sign = t[e++];
  else if (e == m_end) return false;  // neither a letter nor a sign
  const std::size_t exp_end = digits(t, e);
  if (exp_end == e || exp_end != t.size()) return false;
  spelled += "e" + sign + std::string(t.substr(e));
  return true;
}

// The length of the longest prefix of the accepted form (0 when there is none).
std::size_t longest_number(std::string_view t) {
  const std::size_t m_end = mantissa_end(t);
  if (m_end == 0) return 0;
  std::size_t e = m_end;
  if (e < t.size() && (t[e] == 'E' || t[e] == 'e' || t[e] == 'D' || t[e] == 'd')) ++e;
  if (e < t.size() && (t[e] == '+' || t[e] == '-')) ++e;
  if (e == m_end) return m_end;
  const std::size_t exp_end = digits(t, e);
  return exp_end > e ? exp_end : m_end;
}

io::ConvStatus reference(std::string_view t, float& out) {
  std::string spelled;
  if (!reference_form(t, spelled)) return io::ConvStatus::not_a_number;
  errno = 0;
  const double d = std::strtod(spelled.c_str(), nullptr);
  if (std::isinf(d)) return io::ConvStatus::double_overflow;
  if (std::fabs(d) > 0x1.fffffe0000001p+127) return io::ConvStatus::float_overflow;
  out = static_cast<float>(d);
  return io::ConvStatus::ok;
}

void expect_same(io::ConvStatus got, float got_value, io::ConvStatus want, float want_value, const char* what) {
  fuzz::require(got == want, what);
  if (want == io::ConvStatus::ok)
    fuzz::require(std::bit_cast<std::uint32_t>(got_value) == std::bit_cast<std::uint32_t>(want_value), what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  float want = 0.0f;
  const io::ConvStatus want_status = reference(text, want);
  float got = 0.0f;
  const io::ConvStatus got_status = io::decimal_to_float(text, got);
  expect_same(got_status, got, want_status, want, "decimal_to_float differs from the reference");

  const char* stop = nullptr;
  float scanned = 0.0f;
  const io::ConvStatus scan_status = io::scan_decimal(text.data(), text.data() + text.size(), stop, scanned);
  fuzz::require(stop >= text.data() && stop <= text.data() + text.size(), "scan_decimal stops inside the text");
  const auto length = static_cast<std::size_t>(stop - text.data());
  fuzz::require(length == longest_number(text), "scan_decimal stops at the end of the longest number");
  if (length == 0) {
    fuzz::require(scan_status == io::ConvStatus::not_a_number, "no number: not_a_number");
  } else {
    float prefix = 0.0f;
    const io::ConvStatus prefix_status = reference(text.substr(0, length), prefix);
    fuzz::require(prefix_status != io::ConvStatus::not_a_number, "scan_decimal stops after a number");
    expect_same(scan_status, scanned, prefix_status, prefix, "scan_decimal differs from the reference");
  }
  return 0;
}
