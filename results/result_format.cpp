#include "results/result_format.h"

#include <cassert>

namespace results {

void append_result_line(const tables::Description& program, std::span<const float> values, std::string& out) {
  assert(values.size() == program.columns.size() && "a value for each column");
  static thread_local std::string record;  // reused: no allocation per line
  io::format_record(program.result_layout(), values, record);
  out += record;
  out += "\r\n";  // the record end of a file unit
}

}  // namespace results
