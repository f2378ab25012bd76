#pragma once
// Record layouts: blank runs, fixed fields and repeated groups, and the formatted write
// of one record of single-precision values through a layout.
#include <span>
#include <string>
#include <vector>

namespace io {

struct LayoutElement {
  enum class Kind { blank_run, fixed_field, group };
  Kind kind;
  int n = 0;  // blank_run: blanks; group: repeat count
  int w = 0;  // fixed_field: width
  int d = 0;  // fixed_field: decimals
  std::vector<LayoutElement> items;  // group: its elements
};

using RecordLayout = std::vector<LayoutElement>;

// Builds the characters of one record (no line end) into `out` (cleared first).
// Blank runs are pending: placed only in front of the next field written; blanks
// that no field follows are dropped. Precondition: values.size() equals the number
// of fixed fields that one pass of the layout offers.
void format_record(const RecordLayout& layout, std::span<const float> values, std::string& out);

// The elements a layout is written with: n blanks; a field w wide with d decimals; the
// items repeated count times.
LayoutElement blank(int n);
LayoutElement field(int w, int d);
LayoutElement group(int count, RecordLayout items);

}  // namespace io
