#include "results/line_shape.h"

#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "io/decimal_to_float.h"
#include "tools/programs.h"

namespace results {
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

// The plain read classes a line's columns (at most 64, bit c for column c) and checks
// them against the shape's masks; then it takes each field's last 8 columns as one
// word, its first column in the low byte.
constexpr std::size_t kWord = 8;
constexpr std::size_t kMaxPlain = 64;
constexpr std::uint64_t kOnes = 0x0101010101010101;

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

// The columns of each class the plain form has.
struct ColumnClasses {
  std::uint64_t digit = 0, blank = 0, minus = 0, point = 0;
};

// The classes of the 64 columns at p.
ColumnClasses column_classes(const char* p) noexcept {
  ColumnClasses c;
#if defined(__SSE2__)
  for (std::size_t k = 0; k < kMaxPlain / 16; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    auto bits = [k](__m128i m) {
      return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(m))} << (16 * k);
    };
    const __m128i d = _mm_sub_epi8(v, _mm_set1_epi8('0'));
    c.digit |= bits(_mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d));
    c.blank |= bits(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')));
    c.minus |= bits(_mm_cmpeq_epi8(v, _mm_set1_epi8('-')));
    c.point |= bits(_mm_cmpeq_epi8(v, _mm_set1_epi8('.')));
  }
#else
  for (std::size_t k = 0; k < kMaxPlain; ++k) {
    const std::uint64_t bit = std::uint64_t{1} << k;
    c.digit |= io::decimal::is_digit(p[k]) ? bit : 0;
    c.blank |= p[k] == ' ' ? bit : 0;
    c.minus |= p[k] == '-' ? bit : 0;
    c.point |= p[k] == '.' ? bit : 0;
  }
#endif
  return c;
}

// Columns [from, to) as bits.
std::uint64_t column_bits(std::size_t from, std::size_t to) noexcept {
  auto below = [](std::size_t c) { return c >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << c) - 1; };
  return below(to) & ~below(from);
}

// The plain read of a field: its last 8 columns, its point where its decimals put it.
LineShape::PlainField plain_field_of(const FieldSpan& f, LineShape::PlainMasks& m) {
  const std::size_t end = f.begin + f.width;
  const std::size_t point = end - 1 - f.decimals;  // the point's column
  LineShape::PlainField p{};
  p.at = end - kWord;
  p.front = (std::uint64_t{1} << (8 * (point - p.at))) - 1;
  p.after = ~((p.front << 8) | 0xff);
  p.columns = column_bits(p.at, end);
  p.decimals = static_cast<std::ptrdiff_t>(f.decimals);
  m.points |= column_bits(point, point + 1);
  // Digits after the point; with none, in the column in front of it.
  m.digits |= f.decimals > 0 ? column_bits(point + 1, end) : column_bits(point - 1, point);
  m.blanks &= ~p.columns;
  if (point >= p.at + 2) m.inner |= column_bits(p.at, point - 1);
  return p;
}

}  // namespace

LineShape line_shape(const io::RecordLayout& layout) {
  LineShape shape;
  walk(layout, shape);
  shape.plain = std::endian::native == std::endian::little && !shape.fields.empty() && shape.length <= kMaxPlain;
  for (const FieldSpan& f : shape.fields) shape.plain = shape.plain && f.width >= kWord && f.decimals < kWord;
  if (!shape.plain) return shape;
  shape.masks.line = column_bits(0, shape.length);
  shape.masks.blanks = shape.masks.line;
  for (const FieldSpan& f : shape.fields) shape.plain_fields.push_back(plain_field_of(f, shape.masks));
  return shape;
}

std::span<const ProgramShape> program_shapes() {
  static const std::vector<ProgramShape> shapes = [] {
    std::vector<ProgramShape> all;
    for (const tables::Description* d : tools::programs()) all.push_back({d, line_shape(d->result_layout())});
    return all;
  }();
  return shapes;
}

const LineShape& result_shape(const tables::Description& program) {
  const std::span<const ProgramShape> all = program_shapes();
  for (const ProgramShape& s : all)
    if (s.program == &program) return s.shape;
  assert(false && "the tools know the program");
  return all.front().shape;
}

bool parse_plain_result_line(const char* text, std::size_t readable, const LineShape& shape,
                             float* values) noexcept {
  if (!shape.plain) return false;
  char room[kMaxPlain];
  if (readable < kMaxPlain) {  // the columns past the line are read, their classes unused
    std::memset(room, ' ', sizeof room);
    text = static_cast<const char*>(std::memcpy(room, text, shape.length));
  }
  const ColumnClasses c = column_classes(text);
  const LineShape::PlainMasks& m = shape.masks;
  const std::uint64_t known = c.digit | c.blank | c.minus | c.point;
  std::uint64_t bad = (m.line & ~known) | ((c.point & m.line) ^ m.points) | (m.digits & ~c.digit) | (m.blanks & ~c.blank);
  // In front of a point: blanks, then a sign or a digit, then digits (bit c of `next`
  // is column c + 1).
  const std::uint64_t next_blank = c.blank >> 1, next_minus = c.minus >> 1;
  bad |= ((~c.blank & next_blank) | ((c.minus | c.digit) & next_minus)) & m.inner;
  if (bad != 0) return false;
  for (std::size_t i = 0; i < shape.plain_fields.size(); ++i) {
    const LineShape::PlainField& f = shape.plain_fields[i];
    // The point taken out (the columns in front of it move up one, a blank coming in
    // first); of blanks, signs and digits only digits have bit 4 set.
    const std::uint64_t x = load_word(text + f.at);
    const std::uint64_t y = ((x & f.front) << 8) | (x & f.after) | ' ';
    const std::uint64_t digits = ((y >> 4) & kOnes) * 0x0f;
    // The short conversion scan_decimal makes of the same digits: the same float.
    io::decimal::convert_short(eight_digits(y & digits), f.decimals, (c.minus & f.columns) != 0, values[i]);
  }
  return true;
}

}  // namespace results
