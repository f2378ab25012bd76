// The values of a request's query, read strictly, and text in JSON.
#include <gtest/gtest.h>

#include <optional>

#include "serve/request_values.h"
#include "tools/json_string.h"

namespace {

using tools::json_string;
using plot::serve::parse_real;
using plot::serve::parse_whole_in;

// The whole text must be the number, so a space on either side, a leading plus or a trailing
// letter gives nullopt. 1e999 gives nullopt rather than infinity, and the long row of ones is
// refused although a double could hold its magnitude.
TEST(RequestValues, Reals) {
  const struct {
    const char* text;
    std::optional<double> want;
  } cases[] = {
      {"8.5", 8.5}, {"-10.275", -10.275}, {"47", 47}, {"1e3", 1000}, {"0.1E-2", 0.001}, {".5", 0.5},
      {"", std::nullopt}, {"abc", std::nullopt}, {"+8.5", std::nullopt}, {" 8.5", std::nullopt},
      {"8.5 ", std::nullopt}, {"8.5x", std::nullopt}, {"1e999", std::nullopt}, {"-1e999", std::nullopt},
      {"nan", std::nullopt}, {"inf", std::nullopt}, {"0x10", std::nullopt}, {"1..2", std::nullopt},
      {"-", std::nullopt}, {"1111111111111111111111111111111111111111.5", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_real(c.text), c.want) << c.text;
}

// Both bounds belong to the range: with 0 to 4, 4 is taken and 5 is not. A minus sign is refused
// even where the range reaches -5, while leading zeros are allowed, 007 giving 7.
TEST(RequestValues, WholeNumbersInARange) {
  const struct {
    const char* text;
    long lo, hi;
    std::optional<long> want;
  } cases[] = {
      {"0", 0, 4, 0}, {"4", 0, 4, 4}, {"5", 0, 4, std::nullopt}, {"-1", -5, 4, std::nullopt}, {"1", 1, 9, 1},
      {"0", 1, 9, std::nullopt}, {"007", 0, 9, 7}, {"", 0, 9, std::nullopt}, {"1.0", 0, 9, std::nullopt},
      {"+1", 0, 9, std::nullopt}, {"99999999999", 0, 2000000000, std::nullopt}, {"2000000000", 0, 2000000000, 2000000000},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_whole_in(c.text, c.lo, c.hi), c.want) << c.text;
}

TEST(RequestValues, JsonStrings) {
  EXPECT_EQ(json_string("    47.2500    8.5000"), "\"    47.2500    8.5000\"");
  EXPECT_EQ(json_string("a\"b\\c"), "\"a\\\"b\\\\c\"");
  // CR and LF take the four-digit form too, not the short escapes JSON also allows.
  EXPECT_EQ(json_string(std::string_view("\r\n\x01", 3)), "\"\\u000d\\u000a\\u0001\"");
}

}  // namespace
