#pragma once
// One line of a result file, recognised by the programs' own record layouts: a line of
// the program whose result line has its length.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "tables/description.h"

namespace results {

struct ResultLine {
  const tables::Description* program = nullptr;  // the program that writes such lines
  int count = 0;                                 // values on the line: its columns
  std::array<float, tables::kMaxColumns> value;  // in the program's column order
  std::array<bool, tables::kMaxColumns> stars;   // the field was asterisks: its value did not fit

  // The name of value i.
  const char* name(std::size_t i) const { return program->columns[i].name; }
  // Whether value i is the program's marker, in a column that can hold it.
  bool marker(std::size_t i) const {
    return !stars[i] && program->columns[i].marked && value[i] == program->marker;
  }
  // Whether field i holds no value: asterisks, or the marker.
  bool missing(std::size_t i) const { return stars[i] || marker(i); }
};

// The line (its data, without line end) as a result line; false with `why` set when it
// is not one. A result line is what the layout writes: blanks where it puts blanks, and in
// each field a number in the form it writes (results/field_form.h) or asterisks. `why`
// starts "column C: " (1-based) for a line of a program's length that breaks that form.
// A line of the plain form is read by the plain read, any other field by field.
bool parse_result_line(std::string_view text, ResultLine& out, std::string& why);

// As parse_result_line, every line field by field through the decimal scan: what the
// plain read is checked against.
bool parse_general_result_line(std::string_view text, ResultLine& out, std::string& why);

}  // namespace results
