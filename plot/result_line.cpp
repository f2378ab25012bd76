#include "plot/result_line.h"

#include <bit>
#include <cstdint>
#include <cstring>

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
        shape.fields.push_back({shape.length, static_cast<std::size_t>(e.w), static_cast<std::size_t>(e.d)});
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

// The plain read takes a field's last 8 columns as one word, its first column in the
// low byte, and decides them bytes at a time: a test leaves the high bit of the bytes
// that pass it.
constexpr std::size_t kWord = 8;
constexpr std::uint64_t kOnes = 0x0101010101010101;
constexpr std::uint64_t kHigh = kOnes * 0x80;
constexpr std::uint64_t kLow = kOnes * 0x7f;

std::uint64_t load_word(const char* p) noexcept {
  std::uint64_t x = 0;
  std::memcpy(&x, p, kWord);
  return x;
}

// The 8 digit values of the word, its low byte the most significant digit, as a number.
std::uint64_t eight_digits(std::uint64_t v) noexcept {
  v = v * 10 + (v >> 8);
  return (((v & 0x000000FF000000FF) * (100 + (1000000ULL << 32))) +
          (((v >> 16) & 0x000000FF000000FF) * (1 + (10000ULL << 32)))) >>
         32;
}

// The masks that read a field's last 8 columns: the word's first column, the columns
// in front of the field (blank when the field is narrower than 8), the columns in front
// of the point, the point's, the columns after it, and where digits must be.
LineShape::PlainField plain_field_of(const FieldSpan& f) {
  const std::size_t point = kWord - 1 - f.decimals;  // the point's byte
  LineShape::PlainField p{};
  p.at = f.begin + f.width - kWord;
  p.outside = f.width < kWord ? (std::uint64_t{1} << (8 * (kWord - f.width))) - 1 : 0;
  p.front = (std::uint64_t{1} << (8 * point)) - 1;
  p.point = (p.front << 8 | 0xff) ^ p.front;
  p.after = ~(p.front | p.point);
  // With the point taken out, the digits after it, or the last integer column when it
  // has none, hold digits.
  p.digits = ~((std::uint64_t{1} << (8 * std::min(point + 1, kWord - 1))) - 1);
  p.decimals = static_cast<std::ptrdiff_t>(f.decimals);
  return p;
}

// A field's last 8 columns in the form the programs write: blanks, an optional '-',
// digits, the point where the field's decimals put it, those decimals, at least one
// digit in all. The point is taken out (the columns in front of it move up one, a blank
// coming in first), the leading blanks and sign read as zeros, and the 8 digits go
// through the short conversion scan_decimal makes of the same digits: the same float.
// Returns the bits of the tests that failed: 0 for a plain field, whose value is set.
std::uint64_t plain_field(const char* text, const LineShape::PlainField& f, float& value) noexcept {
  std::uint64_t x = load_word(text + f.at);
  x = (x & ~f.outside) | (kOnes * ' ' & f.outside);
  std::uint64_t bad = (x ^ kOnes * '.') & f.point;
  const std::uint64_t y = ((x & f.front) << 8) | (x & f.after) | ' ';
  // The bytes that are no digit: they must lead, all blanks but the last, which may
  // be the sign.
  const std::uint64_t z = y ^ (kOnes * '0');
  const std::uint64_t lead = (((((z & kLow) + kOnes * (0x80 - 10)) | z) & kHigh) >> 7) * 0xff;
  bad |= (lead & (lead + 1)) | (lead & f.digits);
  const std::uint64_t rest = lead >> 8;
  const std::uint64_t last = lead ^ rest;
  bad |= (y ^ kOnes * ' ') & rest;
  const bool negative = ((y ^ kOnes * '-') & last) == 0;
  bad |= negative ? 0 : (y ^ kOnes * ' ') & last;
  io::decimal::convert_short(eight_digits(z & ~lead), f.decimals, negative, value);
  return bad;
}

std::string columns_text(const FieldSpan& f) {
  return "columns " + std::to_string(f.begin + 1) + "-" + std::to_string(f.begin + f.width);
}

}  // namespace

LineShape line_shape(const io::RecordLayout& layout) {
  LineShape shape;
  walk(layout, shape);
  // The columns outside the fields' last 8 are blanks in a plain line; they are checked
  // by words of 8 columns, each starting at the first column not yet covered.
  shape.plain = !shape.fields.empty() && shape.length >= kWord;
  std::vector<bool> blank(shape.length, true);
  for (const FieldSpan& f : shape.fields) {
    const std::size_t end = f.begin + f.width;
    shape.plain = shape.plain && f.width > 0 && end >= kWord && f.decimals < kWord;
    if (shape.plain) shape.plain_fields.push_back(plain_field_of(f));
    for (std::size_t c = end - std::min(f.width, kWord); c < end; ++c) blank[c] = false;
  }
  for (std::size_t c = 0; shape.plain && c < shape.length; ++c) {
    if (!blank[c]) continue;
    LineShape::BlankWord word{std::min(c, shape.length - kWord), 0};
    for (std::size_t k = 0; k < kWord; ++k)
      if (blank[word.at + k]) word.bytes |= std::uint64_t{0xff} << (8 * k);
    shape.plain_blanks.push_back(word);
    c = word.at + kWord - 1;
  }
  return shape;
}

const tables::Description& writer(ResultKind kind) {
  return kind == ResultKind::levels ? drevok::description() : fanlir::description();
}

std::span<const char* const> column_names(ResultKind kind) { return writer(kind).columns; }

const LineShape& result_shape(ResultKind kind) {
  static const LineShape res = line_shape(writer(ResultKind::levels).result_layout());
  static const LineShape per = line_shape(writer(ResultKind::periods).result_layout());
  return kind == ResultKind::levels ? res : per;
}

bool parse_plain_result_line(const char* text, const LineShape& shape, float* values) noexcept {
  if (std::endian::native != std::endian::little || !shape.plain) return false;
  std::uint64_t bad = 0;
  for (const LineShape::BlankWord& w : shape.plain_blanks) bad |= (load_word(text + w.at) ^ kOnes * ' ') & w.bytes;
  for (std::size_t i = 0; i < shape.plain_fields.size(); ++i) bad |= plain_field(text, shape.plain_fields[i], values[i]);
  return bad == 0;
}

bool parse_result_line(std::string_view text, ResultLine& out, std::string& why) {
  const LineShape& res = result_shape(ResultKind::levels);
  const LineShape& per = result_shape(ResultKind::periods);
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
  out.stars = {};
  if (parse_plain_result_line(text.data(), *shape, out.value.data())) return true;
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
