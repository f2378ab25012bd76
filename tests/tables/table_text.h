#pragma once
// Building table and control files for the tables tests.
#include <initializer_list>
#include <string>
#include <string_view>

#include "support/program_run.h"

namespace tables_test {

// Each line with · turned into a blank, followed by CR LF.
inline std::string lines(std::initializer_list<std::string_view> text) {
  std::string out;
  for (std::string_view line : text) out += testing_support::blanks(line) + "\r\n";
  return out;
}

// The line padded with blanks (or cut) to exactly `width` characters.
inline std::string padded(std::string_view line, std::size_t width) {
  std::string s = testing_support::blanks(line);
  s.resize(width, ' ');
  return s;
}

// The nine-line table file with one block of five rows.
inline const std::string kNineLines = lines({
    "ANY·TITLE",
    "·10.0··2.5",
    "·CLASS··NONC··CUMG",
    "··52.5··13.25",
    "·11.25···50.0··100.0···0.0···0.0···0.0",
    "·13.75···30.0···50.0···0.0···0.0···0.0",
    "·16.25···15.0···20.0···0.0···0.0···0.0",
    "·18.75····4.0····5.0···0.0···0.0···0.0",
    "·21.25····1.0····1.0···0.0···0.0···0.0",
});

// What "TMP" holds after a line was re-read: a blank and columns 1 to 79, then a blank
// and column 80, each record ended by CR LF.
inline std::string scratch_records(std::string_view line) {
  std::string s = padded(line, 80);
  return ' ' + s.substr(0, 79) + "\r\n " + s.substr(79) + "\r\n";
}

}  // namespace tables_test
