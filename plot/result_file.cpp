/*
 * Streams a result file line by line: each line is parsed, its kind compared with the first
 * line's, and then handed to the step. Failures stop the read at the offending line, so the step
 * may already have run for the lines before it.
 */
#include "plot/result_file.h"

#include "tools/failure.h"
#include "tools/input_file.h"

namespace plot {
namespace {

const char* kind_name(ResultKind k) { return writer(k).extension; }

}  // namespace

void read_result_line(const std::string& path, std::string_view text, long number, ResultLine& line) {
  std::string why;
  if (!parse_result_line(text, line, why)) tools::fail(path, number, "not a result line: " + why);
}

void check_result_kind(const std::string& path, long number, ResultKind file_kind, ResultKind line_kind) {
  if (line_kind == file_kind) return;
  tools::fail(path, number, std::string("a ") + kind_name(line_kind) + " line in a file of " + kind_name(file_kind) + " lines");
}

void fail_empty_result_file(const std::string& path) {
  std::string what = "empty file; expected ";
  what.append(kind_name(ResultKind::levels)).append(" or ").append(kind_name(ResultKind::periods)).append(" result lines");
  tools::fail(path, 1, what);
}

ResultKind read_result_file(const std::string& path, const ResultLineStep& step) {
  tools::InputFile in(path);
  std::string_view text;
  // One object serves all the lines, so a step must copy what it keeps.
  ResultLine line{};
  ResultKind kind = ResultKind::levels;
  while (in.next_line(text)) {
    read_result_line(path, text, in.line_number(), line);
    // The first line settles the kind, replacing the initial value.
    if (in.line_number() == 1) {
      kind = line.kind;
    } else {
      check_result_kind(path, in.line_number(), kind, line.kind);
    }
    step(line, in.line_number());
  }
  // The number is still 0 only when no line was read.
  if (in.line_number() == 0) fail_empty_result_file(path);
  return kind;
}

}  // namespace plot
