/*
 * Throws a Failure by value as the exception itself and formats one, leaving out the line number
 * too when the file name is empty.
 */
#include "plot/failure.h"

#include <utility>

namespace plot {

void fail(std::string file, long line, std::string what) { throw Failure{std::move(file), line, std::move(what)}; }

std::string failure_text(const Failure& f) {
  std::string text = "gst-plot: ";
  if (!f.file.empty()) {
    text += f.file;
    if (f.line > 0) (text += ':') += std::to_string(f.line);
    text += ": ";
  }
  text += f.what;
  text += '\n';
  return text;
}

}  // namespace plot
