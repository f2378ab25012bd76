// Lines of a text: LF ends a line, a CR before it is dropped, a last line without LF
// counts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/lines.h"

namespace {

std::vector<std::string> split(std::string_view text) {
  std::vector<std::string> out;
  tools::Lines lines(text);
  for (std::string_view line; lines.next(line);) out.push_back(std::to_string(lines.number()) + ":" + std::string(line));
  return out;
}

TEST(Lines, SplitsAtLineEnds) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"", {}},
      {"a", {"1:a"}},
      {"a\nb\n", {"1:a", "2:b"}},
      {"a\r\n\r\nb", {"1:a", "2:", "3:b"}},
      {"a\rb\n", {"1:a\rb"}},  // a CR inside a line stays
      {"\n", {"1:"}},
  };
  for (const Case& c : cases) EXPECT_EQ(split(c.text), c.lines) << c.text;
}

}  // namespace
