#pragma once
// One line of a result file, recognised by the programs' own record layouts: a line of
// drevok's (AF, AL, B, BL, BR) or of fanlir's (AF, AL, T).
#include <array>
#include <span>
#include <cstddef>
#include <cstdint>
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

// Where one fixed field of a layout lies: its first column (0-based), its width and
// its decimals.
struct FieldSpan {
  std::size_t begin;
  std::size_t width;
  std::size_t decimals;
};

// The fields of one pass of a layout, in order, and the record's length. For the plain
// read (parse_plain_result_line): whether the layout allows it (every field ends 8 or
// more columns into the line and the line is 8 or more long), and the columns that are
// blank in a line whose fields each have their number in their last 8 columns, as
// words of 8 columns: the word's first column and its blank bytes' mask.
struct LineShape {
  struct BlankWord {
    std::size_t at;
    std::uint64_t bytes;
  };
  // A field's last 8 columns as the plain read takes them (see result_line.cpp).
  struct PlainField {
    std::size_t at;
    std::uint64_t outside, front, point, after, digits;
    std::ptrdiff_t decimals;
  };
  std::vector<FieldSpan> fields;
  std::size_t length = 0;
  std::vector<BlankWord> plain_blanks;
  std::vector<PlainField> plain_fields;
  bool plain = true;
};
LineShape line_shape(const io::RecordLayout& layout);

// The shape of the kind's result lines.
const LineShape& result_shape(ResultKind kind);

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

// The values of a line of the shape's length (text[0, shape.length) readable) whose
// fields all hold a number in the form the programs write: blanks, an optional '-',
// then digits with the point where the field's decimals put it, at most 8 characters,
// ending at the field's end.
// False for any other line (asterisks, a '+', an exponent, a stray character), which
// parse_result_line then reads or rejects: on the lines it takes, this read gives
// parse_result_line's values, bit for bit, in a fraction of its time.
bool parse_plain_result_line(const char* text, const LineShape& shape, float* values) noexcept;

}  // namespace plot
