/*
 * Streams the file: a line is parsed, matched to the first line's program and only then given to
 * the step, so a bad line fails after the step has run for the lines before it.
 */
#include "results/result_file.h"

#include "tools/failure.h"
#include "tools/input_file.h"
#include "tools/programs.h"

namespace results {

void read_result_line(const std::string& path, std::string_view text, long number, ResultLine& line) {
  std::string why;
  if (!parse_result_line(text, line, why)) tools::fail(path, number, "not a result line: " + why);
}

void check_result_program(const std::string& path, long number, const tables::Description& file_program,
                          const tables::Description& line_program) {
  // Programs are told apart by the address of their description, so a copy of one would count as
  // another program.
  if (&line_program == &file_program) return;
  tools::fail(path, number,
              std::string("a ") + line_program.extension + " line in a file of " + file_program.extension + " lines");
}

void fail_empty_result_file(const std::string& path) {
  std::string what = "empty file; expected ";
  bool first = true;
  for (const tables::Description* d : tools::programs()) {
    what.append(first ? "" : " or ").append(d->extension);
    first = false;
  }
  tools::fail(path, 1, what + " result lines");
}

const tables::Description& read_result_file(const std::string& path, const ResultLineStep& step) {
  tools::InputFile in(path);
  std::string_view text;
  // One object serves every line; a step must copy what it wants to keep.
  ResultLine line{};
  const tables::Description* program = nullptr;
  while (in.next_line(text)) {
    read_result_line(path, text, in.line_number(), line);
    if (in.line_number() == 1) {
      program = line.program;
    } else {
      check_result_program(path, in.line_number(), *program, *line.program);
    }
    step(line, in.line_number());
  }
  if (in.line_number() == 0) fail_empty_result_file(path);
  return *program;
}

}  // namespace results
