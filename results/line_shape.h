#pragma once
// Where the fields of a result line lie, worked out from the program's own record layout,
// and the plain read: a line's values taken at once when every field holds a number in
// the form the programs write.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "io/record_layout.h"
#include "tables/description.h"

namespace results {

// Where one fixed field of a layout lies: its first column (0-based), its width and
// its decimals.
struct FieldSpan {
  std::size_t begin;
  std::size_t width;
  std::size_t decimals;
};

// The fields of one pass of a layout, in order, and the record's length; with what the
// plain read (parse_plain_result_line) checks a line against, when the layout allows it
// (a line of at most 64 columns, every field 8 or more wide with fewer than 8 decimals).
struct LineShape {
  // A field's last 8 columns, from `at`: the bytes in front of its point and those after
  // it, its columns as bits of the line, and its decimals.
  struct PlainField {
    std::size_t at;
    std::uint64_t front, after, columns;
    std::ptrdiff_t decimals;
  };
  // Bits of the line's columns, bit c for column c: all of them, the points, where
  // digits and blanks must be, and the columns in front of a point followed by another
  // in front of it.
  struct PlainMasks {
    std::uint64_t line, points, digits, blanks, inner;
  };
  std::vector<FieldSpan> fields;
  std::size_t length = 0;
  bool plain = false;
  PlainMasks masks{};
  std::vector<PlainField> plain_fields;
};
LineShape line_shape(const io::RecordLayout& layout);

// A program and the shape of its result lines.
struct ProgramShape {
  const tables::Description* program;
  LineShape shape;
};

// The shapes of the result lines of the programs the tools know, in their order.
std::span<const ProgramShape> program_shapes();

// The shape of the program's result lines. Precondition: a program the tools know.
const LineShape& result_shape(const tables::Description& program);

// The values of a line of the shape's length (text[0, readable) readable, a copy read
// when that is under 64 bytes) whose fields all hold a number in the form the programs
// write: blanks, an optional '-', then digits with the point where the field's decimals
// put it, at most 8 characters, ending at the field's end.
// False for any other line (asterisks, a '+', an exponent, a stray character), which
// parse_result_line then reads or rejects: on the lines it takes, this read gives
// parse_result_line's values, bit for bit, in a fraction of its time.
bool parse_plain_result_line(const char* text, std::size_t readable, const LineShape& shape,
                             float* values) noexcept;

}  // namespace results
