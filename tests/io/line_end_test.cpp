// The one-pass search for a record's LF and the first CR before it, against a plain
// byte-by-byte model, with the line ends placed on every side of the 16-byte steps.
#include <gtest/gtest.h>

#include <string>

#include "io/line_end.h"

namespace {

io::LineEnd model(const std::string& s) {
  std::size_t lf = s.find('\n');
  if (lf == std::string::npos) lf = s.size();
  const std::size_t cr = s.find('\r');
  return {cr < lf ? cr : lf, lf};
}

void expect_same(const std::string& s) {
  const io::LineEnd want = model(s);
  const io::LineEnd got = io::find_line_end(s.data(), s.size());
  EXPECT_EQ(got.data, want.data) << "data end in a text of " << s.size() << " bytes";
  EXPECT_EQ(got.lf, want.lf) << "LF in a text of " << s.size() << " bytes";
}

TEST(LineEnd, EveryPlacementAgreesWithTheModel) {
  const char* const ends[] = {"\n", "\r\n", "\r", "\rx\n", "\r\r\n", "\rxyz"};
  for (std::size_t len = 0; len <= 40; ++len) {
    const std::string body(len, 'a');
    expect_same(body);  // no line end at all
    for (const char* end : ends) {
      expect_same(body + end);
      expect_same(body + end + "tail\r\nmore\n");
    }
  }
}

TEST(LineEnd, LfOnlyLaterThanACrAcrossBlocks) {
  for (std::size_t gap = 0; gap <= 40; ++gap) {
    expect_same("ab\r" + std::string(gap, 'c') + "\n");
    expect_same(std::string(gap, 'c') + "\r" + std::string(20, 'd'));
  }
}

}  // namespace
