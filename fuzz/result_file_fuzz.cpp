// Fuzz target: the result-file reader. Each line is read by the plain read (the line's
// columns classed at once against the layout's masks), alone and in place, and by the
// general read; the whole file is read line by line and in columns, cut among threads.
//
// Input: a plan byte (bits 0-2: lines a piece, less one; bits 3-5: pieces at most, less
// one), then the file's bytes. Checked:
//   - for every line of a program's line length: the plain read takes it exactly when it
//     has the plain form (decided here, column by column), reads it alike alone and in
//     place, and gives the general read's values bit for bit;
//   - the general read takes exactly the lines of the written form (decided here by
//     whether each prefix of the line can still be completed into one), and a line it
//     refuses it refuses at the first column no completion gets past; a line of no
//     program's length it refuses for its length;
//   - a field it takes in the form the writer gives it (no zero in front of the point
//     but "0." for zero, no '-' on zero, 7 significant digits then zeros) is that field
//     as the layout's writer renders the value read;
//   - parse_result_line and the general read take the same lines, with the same values;
//   - the columns read across threads equal the line-by-line read (values, asterisks,
//     markers), or both fail at the same line with the same message.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "io/fixed_field.h"
#include "results/line_shape.h"
#include "results/result_columns.h"
#include "results/result_file.h"
#include "results/result_line.h"
#include "support/float_bits.h"
#include "tools/failure.h"
#include "tools/run_failure.h"

namespace {

using testing_support::bits;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether the field's last 8 columns (from `at`) hold a number as the programs write it:
// blanks, an optional '-', digits, the point where `decimals` puts it, the decimals (at
// least one digit in front of the point when there are none).
bool plain_field(std::string_view w, std::size_t decimals) {
  const std::size_t point = w.size() - 1 - decimals;
  if (w[point] != '.') return false;
  for (std::size_t k = point + 1; k < w.size(); ++k)
    if (!is_digit(w[k])) return false;
  std::size_t k = 0;
  while (k < point && w[k] == ' ') ++k;
  if (k < point && w[k] == '-') ++k;
  const std::size_t first_digit = k;
  while (k < point && is_digit(w[k])) ++k;
  return k == point && (decimals > 0 || k > first_digit);
}

// Whether the line, of the shape's length, has the plain form: blanks outside the fields'
// last 8 columns, a plain number in each.
bool plain_form(const results::LineShape& shape, std::string_view line) {
  if (!shape.plain) return false;
  std::string rest(line);
  for (const results::FieldSpan& f : shape.fields) {
    const std::size_t at = f.begin + f.width - 8;
    if (!plain_field(line.substr(at, 8), f.decimals)) return false;
    rest.replace(at, 8, 8, ' ');
  }
  return rest.find_first_not_of(' ') == std::string::npos;
}

// Whether the field's first `n` columns (n <= its width) can still be completed into a
// field of the written form: all asterisks; or, in front of the point's column, blanks
// then an optional '-' then digits (a digit last there when there are no decimals), the
// point in its column, digits after it.
bool completable(std::string_view field, std::size_t n, std::size_t decimals) {
  const std::size_t point = field.size() - 1 - decimals;
  if (n > 0 && field.substr(0, n).find_first_not_of('*') == std::string_view::npos) return true;
  int stage = 0;  // 0: blanks, 1: after the '-', 2: digits
  for (std::size_t k = 0; k < n; ++k) {
    const char c = field[k];
    if (k == point) {
      if (c != '.') return false;
    } else if (k > point) {
      if (!is_digit(c)) return false;
    } else if (c == ' ' || c == '-') {
      if (stage != 0) return false;
      stage = c == '-' ? 1 : 0;
    } else if (is_digit(c)) {
      stage = 2;
    } else {
      return false;
    }
  }
  return !(decimals == 0 && n >= point && (point == 0 || !is_digit(field[point - 1])));
}

// The first column of a line of the shape's length that no line of the written form
// has after the columns in front of it (blanks outside the fields); npos for a line of
// that form.
std::size_t first_break(const results::LineShape& shape, std::string_view line) {
  for (std::size_t k = 0; k < line.size(); ++k) {
    const results::FieldSpan* in = nullptr;
    for (const results::FieldSpan& f : shape.fields)
      if (k >= f.begin && k < f.begin + f.width) in = &f;
    if (in == nullptr ? line[k] != ' '
                      : !completable(line.substr(in->begin, in->width), k - in->begin + 1, in->decimals))
      return k;
  }
  return std::string_view::npos;
}

// Whether a number field of the written form is as the writer gives it: its digits in
// front of the point without a leading zero ("0" alone for a zero without decimals), a
// '-' only in front of a digit other than zero, no significant digit after the 7th.
bool as_rendered(std::string_view field, std::size_t decimals) {
  field.remove_prefix(field.find_first_not_of(' '));
  const bool minus = field.front() == '-';
  if (minus) field.remove_prefix(1);
  const std::size_t point = field.size() - 1 - decimals;
  std::string digits(field.substr(0, point));
  digits += field.substr(point + 1);
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return !minus && point == (decimals == 0 ? 1 : 0);
  if (point > 0 && field[0] == '0') return false;
  return first + 7 >= digits.size() || digits.find_first_not_of('0', first + 7) == std::string::npos;
}

// The general read's verdict on the line against the written form decided here, and the
// fields it takes against the writer's rendering of their values.
void check_form(std::string_view line) {
  results::ResultLine read{};
  std::string why;
  const bool ok = results::parse_general_result_line(line, read, why);
  const results::LineShape* shape = nullptr;
  for (const results::ProgramShape& s : results::program_shapes())
    if (line.size() == s.shape.length) shape = &s.shape;
  if (shape == nullptr) {
    fuzz::require(!ok && why.starts_with("expected a result line of "), "a line of no program's length is refused");
    return;
  }
  const std::size_t at = first_break(*shape, line);
  fuzz::require(ok == (at == std::string_view::npos), "the general read takes exactly the lines of the written form");
  if (!ok) {
    fuzz::require(why.starts_with("column " + std::to_string(at + 1) + ": expected "),
                  "a refused line is refused at the first column no line of the form has");
    return;
  }
  for (std::size_t i = 0; i < shape->fields.size(); ++i) {
    const results::FieldSpan& f = shape->fields[i];
    const std::string_view field = line.substr(f.begin, f.width);
    fuzz::require(read.stars[i] == (field.front() == '*'), "a field of asterisks is read as one");
    if (read.stars[i] || !as_rendered(field, f.decimals)) continue;
    char rendered[64];
    io::render_fixed_field(read.value[i], static_cast<int>(f.width), static_cast<int>(f.decimals), rendered);
    fuzz::require(field == std::string_view(rendered, f.width), "a field as the writer gives it renders back as it was");
  }
}

void same_values(const results::ResultLine& a, const results::ResultLine& b, const char* what) {
  fuzz::require(a.program == b.program && a.count == b.count, what);
  for (std::size_t i = 0; i < static_cast<std::size_t>(a.count); ++i) {
    fuzz::require(a.stars[i] == b.stars[i], what);
    if (!a.stars[i]) fuzz::require(bits(a.value[i]) == bits(b.value[i]), what);
  }
}

// The line, at `at` in the input's `readable` bytes, through every read of a line.
void check_line(const char* at, std::size_t length, std::size_t readable) {
  const std::string_view line(at, length);
  for (const results::ProgramShape& s : results::program_shapes()) {
    if (length != s.shape.length) continue;
    const std::unique_ptr<char[]> alone(new char[length]);  // exactly the line: a read past it is seen
    std::memcpy(alone.get(), at, length);
    float from_copy[tables::kMaxColumns], in_place[tables::kMaxColumns];
    const bool plain = results::parse_plain_result_line(alone.get(), length, s.shape, from_copy);
    fuzz::require(results::parse_plain_result_line(at, readable, s.shape, in_place) == plain,
                  "the plain read takes a line alone as in place");
    fuzz::require(plain == plain_form(s.shape, line), "the plain read takes exactly the lines of the plain form");
    if (!plain) continue;
    results::ResultLine general{};
    std::string why;
    fuzz::require(results::parse_general_result_line(line, general, why), "the general read takes a plain line");
    fuzz::require(general.program == s.program, "a plain line is its shape's program's");
    for (std::size_t i = 0; i < s.shape.fields.size(); ++i) {
      fuzz::require(!general.stars[i], "a plain field holds no asterisks");
      fuzz::require(bits(from_copy[i]) == bits(general.value[i]) && bits(in_place[i]) == bits(general.value[i]),
                    "the plain read gives the general read's values");
    }
  }
  check_form(line);
  results::ResultLine any{}, general{};
  std::string why_any, why_general;
  const bool ok = results::parse_result_line(line, any, why_any);
  fuzz::require(ok == results::parse_general_result_line(line, general, why_general),
                "parse_result_line takes the lines the general read takes");
  if (ok) same_values(any, general, "parse_result_line reads as the general read");
  else fuzz::require(why_any == why_general && !why_any.empty(), "both reads say why alike");
}

// What a read of the whole file gave: its rows (NaN for asterisks), or its failure.
struct FileRead {
  const tables::Description* program = nullptr;
  std::vector<std::vector<float>> rows;
  std::vector<std::vector<bool>> stars, marker;
  std::optional<std::pair<long, std::string>> failure;
};

FileRead by_lines(const std::string& path) {
  FileRead r;
  try {
    r.program = &results::read_result_file(path, [&](const results::ResultLine& line, long) {
      std::vector<float> row;
      std::vector<bool> stars, marker;
      for (std::size_t i = 0; i < static_cast<std::size_t>(line.count); ++i) {
        row.push_back(line.stars[i] ? std::nanf("") : line.value[i]);
        stars.push_back(line.stars[i]);
        marker.push_back(line.marker(i));
      }
      r.rows.push_back(row);
      r.stars.push_back(stars);
      r.marker.push_back(marker);
    });
  } catch (const tools::Failure& f) {
    r.failure.emplace(f.line, f.what);
  }
  return r;
}

void check_file(std::string_view text, const results::Cut& cut) {
  const fuzz::InWorkDir in_work_dir;
  const std::string path = "R.RES";
  fuzz::write_file(path, text);
  const FileRead want = by_lines(path);
  results::ResultColumns got;
  try {
    got = results::read_result_columns(path, cut);
  } catch (const tools::RunFailure& f) {
    fuzz::require(want.failure.has_value(), "the columns fail only where the line-by-line read fails");
    fuzz::require(f.line == want.failure->first && f.message == want.failure->second,
                  "the columns fail at the line and with the message of the line-by-line read");
    return;
  }
  fuzz::require(!want.failure, "the columns fail where the line-by-line read fails");
  fuzz::require(got.program == want.program && static_cast<std::size_t>(got.count) == want.program->columns.size(),
                "the columns are the program's");
  for (std::size_t i = 0; i < static_cast<std::size_t>(got.count); ++i) {
    const bool marked = want.program->columns[i].marked;
    fuzz::require(got.value[i].size() == want.rows.size() && got.stars[i].size() == want.rows.size() &&
                      got.missing[i].size() == want.rows.size() && got.marker[i].size() == (marked ? want.rows.size() : 0),
                  "a row for each line");
    for (std::size_t k = 0; k < want.rows.size(); ++k) {
      const float w = want.rows[k][i], g = got.value[i][k];
      fuzz::require(std::isnan(w) ? std::isnan(g) : bits(w) == bits(g), "the columns' values are the lines'");
      fuzz::require((got.stars[i][k] != 0) == want.stars[k][i], "the columns' asterisks are the lines'");
      if (marked) fuzz::require((got.marker[i][k] != 0) == want.marker[k][i], "the columns' markers are the lines'");
      fuzz::require((got.missing[i][k] != 0) == (want.stars[k][i] || want.marker[k][i]),
                    "an entry is missing for asterisks or a marker");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const results::Cut cut{1u + (data[0] & 7u), 1u + ((data[0] >> 3) & 7u)};
  const char* const begin = reinterpret_cast<const char*>(data) + 1;
  const std::string_view text(begin, size - 1);
  // Each line as tools::Lines cuts it: up to LF, a CR before it left out.
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::size_t length = end - at;
    if (length > 0 && text[end - 1] == '\r') --length;
    check_line(begin + at, length, text.size() - at);
    at = end + 1;
  }
  check_file(text, cut);
  return 0;
}
