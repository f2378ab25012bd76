#include "results/result_line.h"

#include "io/decimal_to_float.h"
#include "results/line_shape.h"

namespace results {
namespace {

// A field's text: blanks, then a number that fills it to its end, or all asterisks.
bool parse_field(std::string_view field, float& value, bool& stars) {
  std::size_t first = field.find_first_not_of(' ');
  if (first == std::string_view::npos) return false;
  stars = field.find_first_not_of('*') == std::string_view::npos;
  if (stars) return true;
  const char* begin = field.data() + first;
  const char* end = field.data() + field.size();
  const char* stop = begin;
  return io::scan_decimal(begin, end, stop, value) == io::ConvStatus::ok && stop == end;
}

std::string columns_text(const FieldSpan& f) {
  return "columns " + std::to_string(f.begin + 1) + "-" + std::to_string(f.begin + f.width);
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

// The fields of a line of the shape's length, one by one.
bool read_fields(std::string_view text, const LineShape& shape, ResultLine& out, std::string& why) {
  std::size_t col = 0;
  for (std::size_t i = 0; i < shape.fields.size(); ++i) {
    const FieldSpan& f = shape.fields[i];
    if (text.substr(col, f.begin - col).find_first_not_of(' ') != std::string_view::npos) {
      why = "expected blanks in front of " + columns_text(f);
      return false;
    }
    out.value[i] = 0.0f;
    if (!parse_field(text.substr(f.begin, f.width), out.value[i], out.stars[i])) {
      why = "expected a number " + std::string(out.name(i)) + " right-aligned in " + columns_text(f) + ", found '" +
            std::string(text.substr(f.begin, f.width)) + "'";
      return false;
    }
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
