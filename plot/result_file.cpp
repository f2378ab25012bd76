#include "plot/result_file.h"

#include "plot/failure.h"
#include "plot/input_file.h"

namespace plot {
namespace {

const char* kind_name(ResultKind k) { return k == ResultKind::levels ? ".RES" : ".PER"; }

}  // namespace

ResultKind read_result_file(const std::string& path, const ResultLineStep& step) {
  InputFile in(path);
  std::string_view text;
  ResultLine line{};
  std::string why;
  ResultKind kind = ResultKind::levels;
  while (in.next_line(text)) {
    if (!parse_result_line(text, line, why)) fail(path, in.line_number(), "not a result line: " + why);
    if (in.line_number() == 1) {
      kind = line.kind;
    } else if (line.kind != kind) {
      fail(path, in.line_number(),
           std::string("a ") + kind_name(line.kind) + " line in a file of " + kind_name(kind) + " lines");
    }
    step(line, in.line_number());
  }
  if (in.line_number() == 0) fail(path, 1, "empty file; expected .RES or .PER result lines");
  return kind;
}

}  // namespace plot
