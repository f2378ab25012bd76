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

// Bytes equal to c.
std::uint64_t bytes_equal(std::uint64_t x, unsigned char c) noexcept {
  const std::uint64_t y = x ^ (kOnes * c);
  return ~(((y & kLow) + kLow) | y) & kHigh;
}

// Whether every byte is a digit '0' to '9'.
bool all_digits(std::uint64_t x) noexcept {
  constexpr std::uint64_t kHighNibbles = kOnes * 0xf0;
  return ((x & kHighNibbles) | (((x + kOnes * 6) & kHighNibbles) >> 4)) == kOnes * 0x33;
}

// The 8 digit values of the word, its low byte the most significant digit, as a number.
std::uint64_t eight_digits(std::uint64_t v) noexcept {
  v = v * 10 + (v >> 8);
  return (((v & 0x000000FF000000FF) * (100 + (1000000ULL << 32))) +
          (((v >> 16) & 0x000000FF000000FF) * (1 + (10000ULL << 32)))) >>
         32;
}

// A field's last 8 columns in the form the programs write: blanks, an optional '-',
// digits and one point, at least one digit. The blanks and the sign are read as
// zeros and the point taken out, leaving 8 digits; their value goes through the short
// conversion scan_decimal makes of the same digits: the same float.
bool plain_field(std::uint64_t x, float& value) noexcept {
  // The first byte from '!' up starts the number; every byte in front of it is a blank.
  const std::uint64_t shown = ((x | kHigh) - kOnes * '!') & kHigh;
  const std::uint64_t start = (shown & (0 - shown)) >> 7;  // 1 in the number's first byte
  const std::uint64_t blanks = start - 1;
  const std::uint64_t first = (start << 8) - start;
  const std::uint64_t sign = ((x ^ kOnes * '-') & first) == 0 ? first : 0;
  const std::uint64_t point = bytes_equal(x, '.');
  const std::uint64_t dot = (point & (0 - point)) >> 7;  // 1 in the first point's byte
  const std::uint64_t filled = blanks | sign;
  std::uint64_t y = (x & ~filled) | (kOnes * '0' & filled);
  y = ((y & (dot - 1)) << 8) | (y & ~((dot << 8) - 1)) | '0';
  const bool plain = (dot != 0) & (((x ^ kOnes * ' ') & blanks) == 0) & all_digits(y) &
                     ((filled | ((dot << 8) - dot)) != ~std::uint64_t{0});
  if (!plain) return false;
  const auto fraction = static_cast<std::ptrdiff_t>(kWord - 1) - std::countr_zero(dot) / 8;
  io::decimal::convert_short(eight_digits(y & kOnes * 0x0f), fraction, sign != 0, value);
  return true;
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
    shape.plain = shape.plain && f.width > 0 && end >= kWord;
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
  std::uint64_t stray = 0;
  for (const LineShape::BlankWord& w : shape.plain_blanks) stray |= (load_word(text + w.at) ^ kOnes * ' ') & w.bytes;
  bool plain = stray == 0;
  for (std::size_t i = 0; i < shape.fields.size(); ++i) {
    const FieldSpan& f = shape.fields[i];
    std::uint64_t x = load_word(text + f.begin + f.width - kWord);
    if (f.width < kWord) {  // the columns in front of a narrow field read as blanks
      const std::uint64_t before = (std::uint64_t{1} << (8 * (kWord - f.width))) - 1;
      x = (x & ~before) | (kOnes * ' ' & before);
    }
    plain = plain_field(x, values[i]) && plain;
  }
  return plain;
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
