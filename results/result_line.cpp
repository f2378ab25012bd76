#include "results/result_line.h"

#include <cassert>
#include <cstdio>

#include "io/decimal_to_float.h"
#include "results/field_form.h"
#include "results/line_shape.h"

namespace results {
namespace {

std::string columns_text(const FieldSpan& f) {
  return "columns " + std::to_string(f.begin + 1) + "-" + std::to_string(f.begin + f.width);
}

// The text as it is shown in a message: a byte other than a printable ASCII character as
// \xNN.
std::string shown(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c >= ' ' && c <= '~') {
      out += c;
      continue;
    }
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
    out += hex;
  }
  return out;
}

// "column C: expected WHAT, found 'X'": the column (0-based `at`) of the line that breaks
// its form.
std::string column_problem(std::string_view text, std::size_t at, const char* expected) {
  return "column " + std::to_string(at + 1) + ": expected " + expected + ", found '" + shown(text.substr(at, 1)) + "'";
}

// "expected a result line of 51 characters (.RES) or 33 (.PER), found N".
std::string length_problem(std::size_t found) {
  std::string why = "expected a result line of ";
  bool first = true;
  for (const ProgramShape& s : program_shapes()) {
    why.append(first ? "" : " or ").append(std::to_string(s.shape.length));
    why.append(first ? " characters (" : " (").append(s.program->extension).append(")");
    first = false;
  }
  return why.append(", found ").append(std::to_string(found));
}

// The shape of the program whose result line has the text's length, with the line's
// program and count set; nullptr with `why` set when no program's has.
const LineShape* shape_of_line(std::string_view text, ResultLine& out, std::string& why) {
  for (const ProgramShape& s : program_shapes()) {
    if (text.size() != s.shape.length) continue;
    out.program = s.program;
    out.count = static_cast<int>(s.shape.fields.size());
    out.stars = {};
    return &s.shape;
  }
  why = length_problem(text.size());
  return nullptr;
}

// Field i of the line, in the form the layout writes it, into the line's values; false
// with `why` naming the column that breaks the form.
bool read_field(std::string_view text, const FieldSpan& f, std::size_t i, ResultLine& out, std::string& why) {
  const std::string_view field = text.substr(f.begin, f.width);
  const FieldForm form = field_form(field, f.decimals);
  out.value[i] = 0.0f;
  out.stars[i] = form.kind == FieldForm::Kind::stars;
  if (form.kind == FieldForm::Kind::broken) {
    why = column_problem(text, f.begin + form.at, form.expected) + " in " + out.name(i) + " '" + shown(field) + "' (" +
          columns_text(f) + ", the point in column " + std::to_string(f.begin + f.width - f.decimals) + ")";
    return false;
  }
  if (out.stars[i]) return true;
  const char* stop = nullptr;
  const io::ConvStatus status = io::scan_decimal(field.data() + form.at, field.data() + field.size(), stop, out.value[i]);
  assert(status == io::ConvStatus::ok && stop == field.data() + field.size() && "a written number converts whole");
  (void)status;
  return true;
}

// The fields of a line of the shape's length, one by one, and the blanks in front of each.
bool read_fields(std::string_view text, const LineShape& shape, ResultLine& out, std::string& why) {
  std::size_t col = 0;
  for (std::size_t i = 0; i < shape.fields.size(); ++i) {
    const FieldSpan& f = shape.fields[i];
    for (; col < f.begin; ++col) {
      if (text[col] == ' ') continue;
      why = column_problem(text, col, "a blank") + " in front of " + out.name(i) + " (" + columns_text(f) + ")";
      return false;
    }
    if (!read_field(text, f, i, out, why)) return false;
    col = f.begin + f.width;
  }
  return true;
}

}  // namespace

bool parse_result_line(std::string_view text, ResultLine& out, std::string& why) {
  const LineShape* shape = shape_of_line(text, out, why);
  if (!shape) return false;
  return parse_plain_result_line(text.data(), text.size(), *shape, out.value.data()) || read_fields(text, *shape, out, why);
}

bool parse_general_result_line(std::string_view text, ResultLine& out, std::string& why) {
  const LineShape* shape = shape_of_line(text, out, why);
  return shape && read_fields(text, *shape, out, why);
}

}  // namespace results
