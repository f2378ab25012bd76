#pragma once
// A check's answer: what the check of one control file found, as the bytes its child
// sends the runner through the process pool. Two forms, told apart by the first byte:
//
//   LINE "\n" REPORT        a run that would fail: the control-file line, then the
//                           report (any bytes, to the end of the answer)
//   "=" LINES (" " N){k}    a good run: the lines it would write, then for each of the
//                           k = kMaxColumns columns the values that are lower bounds
//
// Numbers are decimal, without sign or leading zero. The decoder takes exactly what the
// encoder writes and refuses anything else: no count is ever read as 0 for want of one.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

#include "tables/description.h"

namespace batch {

// What a control file's run would end with, when it would fail.
struct CheckFailure {
  std::size_t line = 0;  // the control-file line being worked on
  std::string report;    // the program's report, folded onto one line
  bool operator==(const CheckFailure&) const = default;
};

// What the values of a control file's run are: the blocks that gave a line, and per column
// of the result line the values that are lower bounds (no row reaches the threshold).
struct CheckKinds {
  std::size_t lines = 0;
  std::array<std::size_t, tables::kMaxColumns> lower_bounds{};
  bool operator==(const CheckKinds&) const = default;
};

// What a check found: the failure of a run that would fail, or the kinds of a good run.
using CheckAnswer = std::variant<CheckFailure, CheckKinds>;

// Whether an answer was read, or why not.
enum class AnswerStatus {
  ok,
  empty,            // no byte at all
  bad_number,       // a number missing, not decimal, with a leading zero or too large
  no_report,        // a failure's line without the newline before its report
  wrong_count,      // a good run's answer with more or fewer counts than columns
};

// The answer's bytes.
std::string encode_answer(const CheckAnswer& answer);

// Reads `bytes` as an answer into `out`; `out` is changed only when the status is ok.
AnswerStatus decode_answer(std::string_view bytes, CheckAnswer& out);

// The status in words, for a report ("ok" for ok).
const char* answer_status_text(AnswerStatus status);

}  // namespace batch
