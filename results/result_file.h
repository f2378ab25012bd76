#pragma once
// A result file read in one pass: every line checked to be a result line of the program
// whose line the first line is, and handed on.
#include <functional>
#include <string>
#include <string_view>

#include "results/result_line.h"

namespace results {

using ResultLineStep = std::function<void(const ResultLine&, long line_number)>;

// Reads the file and runs the step for each line; returns the program whose result file
// it is. An empty file, a line that is not a result line and a mix of programs' lines
// fail with the line.
const tables::Description& read_result_file(const std::string& path, const ResultLineStep& step);

// The checks read_result_file makes, for a reader of its own: the line numbered `number`
// as a result line; a line of a program other than that of the file's first line; a
// file without lines. Each fails as read_result_file does.
void read_result_line(const std::string& path, std::string_view text, long number, ResultLine& line);
void check_result_program(const std::string& path, long number, const tables::Description& file_program,
                          const tables::Description& line_program);
[[noreturn]] void fail_empty_result_file(const std::string& path);

}  // namespace results
