#include "python/result_format.h"

#include <cassert>
#include <cmath>

#include "io/record_layout.h"

namespace gstpy {

void append_result_line(std::span<const float> values, std::string& out) {
  assert(values.size() == 3 || values.size() == 5);
  static thread_local std::string record;  // reused: no allocation per line
  io::format_record(values.size() == 5 ? io::res_line_layout() : io::per_line_layout(), values, record);
  out += record;
  out += "\r\n";  // the record end of a file unit
}

}  // namespace gstpy
