#pragma once
// An independent reference for the conversion of a value text to single precision,
// built from the C library: the text's form checked on its own, its exponent spelled
// for strtod (which rounds correctly to double), the double rounded to float by the
// cast (to nearest, ties to even), the two range limits applied.
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

#include "io/decimal_to_float.h"

namespace testing_support {

namespace decimal_reference_detail {

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

inline bool is_exponent_letter(char c) { return c == 'E' || c == 'e' || c == 'D' || c == 'd'; }

// The end of the run of digits that starts at i.
inline std::size_t digits_end(std::string_view t, std::size_t i) {
  while (i < t.size() && is_digit(t[i])) ++i;
  return i;
}

// The end of the sign and mantissa at the front of the text, or 0 when the mantissa
// has no digit.
inline std::size_t mantissa_end(std::string_view t) {
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  const std::size_t int_end = digits_end(t, i);
  std::size_t m_end = int_end;
  bool any = int_end > i;
  if (m_end < t.size() && t[m_end] == '.') {
    const std::size_t frac_end = digits_end(t, m_end + 1);
    any = any || frac_end > m_end + 1;
    m_end = frac_end;
  }
  return any ? m_end : 0;
}

// Whether the whole text has the accepted form; if so, `spelled` is the text for strtod.
inline bool strtod_spelling(std::string_view t, std::string& spelled) {
  const std::size_t m_end = mantissa_end(t);
  if (m_end == 0) return false;
  spelled = std::string(t.substr(0, m_end));
  if (m_end == t.size()) return true;
  std::size_t e = m_end;
  if (is_exponent_letter(t[e])) ++e;
  std::string sign;
  if (e < t.size() && (t[e] == '+' || t[e] == '-')) sign = t[e++];
  else if (e == m_end) return false;  // neither a letter nor a sign
  const std::size_t exp_end = digits_end(t, e);
  if (exp_end == e || exp_end != t.size()) return false;
  spelled += "e" + sign + std::string(t.substr(e));
  return true;
}

}  // namespace decimal_reference_detail

// The conversion of the whole text: not_a_number unless it has the accepted form,
// then strtod's double, its range limits and its cast to float.
inline io::ConvStatus reference_decimal_to_float(std::string_view text, float& out) {
  std::string spelled;
  if (!decimal_reference_detail::strtod_spelling(text, spelled)) return io::ConvStatus::not_a_number;
  const double d = std::strtod(spelled.c_str(), nullptr);
  if (std::isinf(d)) return io::ConvStatus::double_overflow;
  if (std::fabs(d) > 0x1.fffffe0000001p+127) return io::ConvStatus::float_overflow;
  out = static_cast<float>(d);
  return io::ConvStatus::ok;
}

// The length of the longest prefix of the text that has the accepted form (0 when
// there is none): where a scan for one number must stop.
inline std::size_t longest_number(std::string_view t) {
  using namespace decimal_reference_detail;
  const std::size_t m_end = mantissa_end(t);
  if (m_end == 0) return 0;
  std::size_t e = m_end;
  if (e < t.size() && is_exponent_letter(t[e])) ++e;
  if (e < t.size() && (t[e] == '+' || t[e] == '-')) ++e;
  if (e == m_end) return m_end;
  const std::size_t exp_end = digits_end(t, e);
  return exp_end > e ? exp_end : m_end;
}

}  // namespace testing_support
