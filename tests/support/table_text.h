#pragma once
// The texts of the files the tests write and expect: lines written with a middle dot
// for each blank that matters, table files, and what "TMP" holds after a re-read.
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// The text with each middle dot (U+00B7) turned into a blank.
inline std::string blanks(std::string_view text) {
  std::string s;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "\xC2\xB7") == 0) {
      s += ' ';
      ++i;
    } else {
      s += text[i];
    }
  }
  return s;
}

// Each line with · turned into a blank, followed by CR LF.
inline std::string lines(std::initializer_list<std::string_view> text) {
  std::string out;
  for (std::string_view line : text) out += blanks(line) + "\r\n";
  return out;
}

inline std::string lines(const std::vector<std::string>& text) {
  std::string out;
  for (std::string_view line : text) out += blanks(line) + "\r\n";
  return out;
}

// The line padded with blanks (or cut) to exactly `width` characters.
inline std::string padded(std::string_view line, std::size_t width) {
  std::string s = blanks(line);
  s.resize(width, ' ');
  return s;
}

// A table file: a title, the axis line (GMIN and DI), a heading, then these lines.
inline std::string table_file(const std::vector<std::string>& rest, std::string_view axis = "·10.0··2.5") {
  return lines({"ANY·TITLE", axis, "·CLASS··NONC··CUMG"}) + lines(rest);
}

// The nine-line table file with one block of five rows.
inline const std::string kNineLines = table_file({
    "··52.5··13.25",
    "·11.25···50.0··100.0···0.0···0.0···0.0",
    "·13.75···30.0···50.0···0.0···0.0···0.0",
    "·16.25···15.0···20.0···0.0···0.0···0.0",
    "·18.75····4.0····5.0···0.0···0.0···0.0",
    "·21.25····1.0····1.0···0.0···0.0···0.0",
});

// The nine-line table file with its block n times over.
inline std::string many_blocks(std::size_t n) {
  const std::string block = kNineLines.substr(kNineLines.find("\r\n  52.5") + 2);
  std::string s = kNineLines.substr(0, kNineLines.size() - block.size());
  for (std::size_t i = 0; i < n; ++i) s += block;
  return s;
}

// The text n times over.
inline std::string repeated(const std::string& text, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += text;
  return s;
}

// What "TMP" holds after a line was re-read: a blank and columns 1 to 79, then a blank
// and column 80, each record ended by CR LF.
inline std::string scratch_records(std::string_view line) {
  std::string s = padded(line, 80);
  return ' ' + s.substr(0, 79) + "\r\n " + s.substr(79) + "\r\n";
}

}  // namespace testing_support
