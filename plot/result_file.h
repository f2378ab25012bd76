#pragma once
// A result file read in one pass: every line checked to be a result line of the kind
// the first line has, and handed on.
#include <functional>
#include <string>

#include "plot/result_line.h"

namespace plot {

using ResultLineStep = std::function<void(const ResultLine&, long line_number)>;

// Reads the file and runs the step for each line; returns the file's kind. An empty
// file, a line that is not a result line and a mix of kinds fail with the line.
ResultKind read_result_file(const std::string& path, const ResultLineStep& step);

// The checks read_result_file makes, for a reader of its own: the line numbered `number`
// as a result line; a line whose kind is not the kind of the file's first line; a file
// without lines. Each fails as read_result_file does.
void read_result_line(const std::string& path, std::string_view text, long number, ResultLine& line);
void check_result_kind(const std::string& path, long number, ResultKind file_kind, ResultKind line_kind);
[[noreturn]] void fail_empty_result_file(const std::string& path);

}  // namespace plot
