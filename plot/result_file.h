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

}  // namespace plot
