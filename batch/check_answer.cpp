/*
 * Turns a check's finding into bytes and back. A failure starts with a digit and a good run with
 * "=", so decode_answer picks the reader by the first byte. Both readers go through
 * canonical_number and assign the caller's object only once the whole answer has proved readable.
 */
#include "batch/check_answer.h"

#include <charconv>
#include <optional>

namespace batch {
namespace {

// `text` as a number in the encoder's form (digits, no leading zero unless it is "0"),
// or nullopt.
std::optional<std::size_t> canonical_number(std::string_view text) {
  // Leading zeros are refused here because from_chars would read "007" as 7.
  if (text.empty() || (text[0] == '0' && text.size() > 1)) return std::nullopt;
  std::size_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, ec] = std::from_chars(text.data(), end, value);
  // from_chars stops at the first character that is no digit, so "12x" leaves stop short of end; a
  // number too large sets ec.
  if (ec != std::errc() || stop != end) return std::nullopt;
  return value;
}

AnswerStatus decode_failure(std::string_view bytes, CheckAnswer& out) {
  const std::size_t nl = bytes.find('\n');
  if (nl == std::string_view::npos) return canonical_number(bytes) ? AnswerStatus::no_report : AnswerStatus::bad_number;
  const std::optional<std::size_t> line = canonical_number(bytes.substr(0, nl));
  if (!line) return AnswerStatus::bad_number;
  out = CheckFailure{*line, std::string(bytes.substr(nl + 1))};
  return AnswerStatus::ok;
}

// `rest`: a good run's answer after its "=".
AnswerStatus decode_kinds(std::string_view rest, CheckAnswer& out) {
  CheckKinds k;
  std::size_t count = 0;  // the numbers read: the lines, then a column's lower bounds each
  for (;;) {
    const std::size_t blank = rest.find(' ');
    const std::optional<std::size_t> n = canonical_number(rest.substr(0, blank));
    if (!n) return AnswerStatus::bad_number;
    // Tested before the store: number 0 is the lines and number kMaxColumns the last column, so
    // one more would be written past the array.
    if (count > tables::kMaxColumns) return AnswerStatus::wrong_count;
    (count == 0 ? k.lines : k.lower_bounds[count - 1]) = *n;
    ++count;
    if (blank == std::string_view::npos) break;
    // After a trailing blank the rest is empty, which the next round refuses as bad_number.
    rest.remove_prefix(blank + 1);
  }
  if (count != tables::kMaxColumns + 1) return AnswerStatus::wrong_count;
  out = k;
  return AnswerStatus::ok;
}

}  // namespace

std::string encode_answer(const CheckAnswer& answer) {
  if (const CheckFailure* f = std::get_if<CheckFailure>(&answer)) {
    std::string out = std::to_string(f->line);  // built by append, which GCC 12 at -O3 does not flag
    out.append("\n").append(f->report);
    return out;
  }
  const CheckKinds& k = std::get<CheckKinds>(answer);
  std::string out = "=";
  out.append(std::to_string(k.lines));
  for (const std::size_t n : k.lower_bounds) out.append(" ").append(std::to_string(n));
  return out;
}

AnswerStatus decode_answer(std::string_view bytes, CheckAnswer& out) {
  if (bytes.empty()) return AnswerStatus::empty;
  return bytes[0] == '=' ? decode_kinds(bytes.substr(1), out) : decode_failure(bytes, out);
}

const char* answer_status_text(AnswerStatus status) {
  switch (status) {
    case AnswerStatus::ok: return "ok";
    case AnswerStatus::empty: return "an empty answer";
    case AnswerStatus::bad_number: return "a number missing or not in decimal";
    case AnswerStatus::no_report: return "a line without its report";
    case AnswerStatus::wrong_count: return "not one count for each column";
  }
  return "an unknown status";
}

}  // namespace batch
