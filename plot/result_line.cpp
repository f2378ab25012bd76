#include "plot/result_line.h"

#include "drevok/description.h"
#include "fanlir/description.h"
#include "io/decimal_to_float.h"

namespace plot {
namespace {

// Walks the elements from the shape's end, noting where each fixed field lies.
void walk(const std::vector<io::LayoutElement>& items, LineShape& shape) {
  for (const io::LayoutElement& e : items) {
    switch (e.kind) {
      case io::LayoutElement::Kind::blank_run: shape.length += static_cast<std::size_t>(e.n); break;
      case io::LayoutElement::Kind::fixed_field:
        shape.fields.push_back({shape.length, static_cast<std::size_t>(e.w)});
        shape.length += static_cast<std::size_t>(e.w);
        break;
      case io::LayoutElement::Kind::group:
        for (int k = 0; k < e.n; ++k) walk(e.items, shape);
        break;
    }
  }
}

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

}  // namespace

LineShape line_shape(const io::RecordLayout& layout) {
  LineShape shape;
  walk(layout, shape);
  return shape;
}

const tables::Description& writer(ResultKind kind) {
  return kind == ResultKind::levels ? drevok::description() : fanlir::description();
}

std::span<const char* const> column_names(ResultKind kind) { return writer(kind).columns; }

bool parse_result_line(std::string_view text, ResultLine& out, std::string& why) {
  static const LineShape res = line_shape(writer(ResultKind::levels).result_layout());
  static const LineShape per = line_shape(writer(ResultKind::periods).result_layout());
  const LineShape* shape = text.size() == res.length ? &res : text.size() == per.length ? &per : nullptr;
  if (!shape) {
    why = "expected a result line of ";
    why.append(std::to_string(res.length)).append(" characters (").append(writer(ResultKind::levels).extension);
    why.append(") or ").append(std::to_string(per.length)).append(" (").append(writer(ResultKind::periods).extension);
    why.append("), found ").append(std::to_string(text.size()));
    return false;
  }
  out.kind = shape == &res ? ResultKind::levels : ResultKind::periods;
  out.count = static_cast<int>(shape->fields.size());
  std::size_t col = 0;
  for (std::size_t i = 0; i < shape->fields.size(); ++i) {
    const FieldSpan& f = shape->fields[i];
    if (text.substr(col, f.begin - col).find_first_not_of(' ') != std::string_view::npos) {
      why = "expected blanks in front of " + columns_text(f);
      return false;
    }
    out.value[i] = 0.0f;
    if (!parse_field(text.substr(f.begin, f.width), out.value[i], out.stars[i])) {
      why = "expected a number " + std::string(column_names(out.kind)[i]) + " right-aligned in " + columns_text(f) +
            ", found '" + std::string(text.substr(f.begin, f.width)) + "'";
      return false;
    }
    col = f.begin + f.width;
  }
  return true;
}

}  // namespace plot
