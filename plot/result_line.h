#pragma once
// One line of a result file, recognised by the programs' own record layouts: a line of
// drevok's (AF, AL, B, BL, BR) or of fanlir's (AF, AL, T).
#include <array>
#include <span>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "io/record_layout.h"
#include "tables/description.h"

namespace plot {

// Whose result lines: drevok's return levels or fanlir's return periods.
enum class ResultKind { levels, periods };

// The program that writes result lines of the kind.
const tables::Description& writer(ResultKind kind);

// Where one fixed field of a layout lies: its first column (0-based) and its width.
struct FieldSpan {
  std::size_t begin;
  std::size_t width;
};

// The fields of one pass of a layout, in order, and the record's length.
struct LineShape {
  std::vector<FieldSpan> fields;
  std::size_t length = 0;
};
LineShape line_shape(const io::RecordLayout& layout);

struct ResultLine {
  ResultKind kind;
  int count;                  // values on the line: 5 or 3
  std::array<float, 5> value;  // AF, AL, then B, BL, BR or T
  std::array<bool, 5> stars;   // the field was asterisks: its value did not fit
};

// The column names of a kind, in line order.
std::span<const char* const> column_names(ResultKind kind);

// The line (its data, without line end) as a result line; false with `why` set when it
// is not one.
bool parse_result_line(std::string_view text, ResultLine& out, std::string& why);

}  // namespace plot
