#pragma once
// The lines of a text, one at a time, with their numbers: every reader of a line-based
// file of the tools walks it through here. A line ends at LF; a CR before the LF (a list
// written on another system) is not part of the line.
#include <cstddef>
#include <string_view>

namespace tools {

class Lines {
 public:
  explicit Lines(std::string_view text) : rest_(text) {}

  // The next line into `line` (without its end) and true, or false after the last one.
  // A text that does not end with LF still has its last line.
  bool next(std::string_view& line) {
    if (rest_.empty()) return false;
    std::size_t end = rest_.find('\n');
    line = rest_.substr(0, end);
    rest_ = end == std::string_view::npos ? std::string_view() : rest_.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ++number_;
    return true;
  }
  // The number of the line last returned (1 for the first).
  std::size_t number() const { return number_; }

 private:
  std::string_view rest_;
  std::size_t number_ = 0;
};

}  // namespace tools
