#include "python/result_format.h"

#include <cassert>
#include <cmath>

#include "tools/programs.h"

namespace gstpy {
namespace {

// The layout of the program whose result line holds that many values.
const io::RecordLayout& layout_for(std::size_t values) {
  for (const tables::Description* d : tools::programs())
    if (d->columns.size() == values) return d->result_layout();
  assert(false && "a result line holds the values of one program's");
  return tools::programs().front()->result_layout();
}

}  // namespace

void append_result_line(std::span<const float> values, std::string& out) {
  static thread_local std::string record;  // reused: no allocation per line
  io::format_record(layout_for(values.size()), values, record);
  out += record;
  out += "\r\n";  // the record end of a file unit
}

}  // namespace gstpy
