/*
 * The fail overloads differ only in what they know of the place and throw at once; failure_line
 * builds on failure_text, adding the tool's name and the line end.
 */
#include "tools/failure.h"

#include <utility>

namespace tools {

void fail(std::string what) { throw Failure{{}, 0, std::move(what)}; }

void fail(std::string file, std::string what) { throw Failure{std::move(file), 0, std::move(what)}; }

void fail(std::string file, long line, std::string what) { throw Failure{std::move(file), line, std::move(what)}; }

std::string failure_text(const Failure& f) {
  std::string text;
  if (!f.file.empty()) {
    text += f.file;
    if (f.line > 0) (text += ':') += std::to_string(f.line);
    text += ": ";
  }
  return text += f.what;
}

std::string failure_line(std::string_view tool, const Failure& f) {
  std::string line(tool);
  line += ": ";
  line += failure_text(f);
  line += '\n';
  return line;
}

}  // namespace tools
