/*
 * Checks parse_repeat_count with one table of texts it accepts and one of texts it refuses. The
 * accepted values run from 1 to 2147483647, and the status names the first rule a refused text
 * breaks: its form, then the 32-bit range, then the lower bound of one. Both tests preset the
 * output variable, which tells a stored result from an untouched one.
 */
#include "io/repeat_count.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using io::CountStatus;
using io::parse_repeat_count;

TEST(RepeatCount, AcceptsOneToInt32Max) {
  // The text with 300 leading zeros yields 12: range is judged by value, not by the number of
  // digits.
  const struct {
    std::string text;
    std::int32_t expected;
  } cases[] = {
      {"1", 1},
      {"2", 2},
      {"+3", 3},
      {"007", 7},
      {std::string(300, '0') + "12", 12},
      {"2147483647", 2147483647},
      {"+02147483647", 2147483647},
  };
  for (const auto& c : cases) {
    // No case expects -5, so an ok status without a stored value fails the second check.
    std::int32_t out = -5;
    EXPECT_EQ(parse_repeat_count(c.text, out), CountStatus::ok) << c.text;
    EXPECT_EQ(out, c.expected) << c.text;
  }
}

TEST(RepeatCount, Failures) {
  // An empty text or a lone sign counts as zero, hence below_one and not not_integer.
  const struct {
    std::string text;
    CountStatus expected;
  } cases[] = {
      {"", CountStatus::below_one},
      {"+", CountStatus::below_one},
      {"-", CountStatus::below_one},
      {"0", CountStatus::below_one},
      {"-0", CountStatus::below_one},
      {"+000", CountStatus::below_one},
      {"-1", CountStatus::below_one},
      {"-2147483648", CountStatus::below_one},  // in range, so only below one
      {"2147483648", CountStatus::too_large},
      {"4294967297", CountStatus::too_large},   // would wrap to 1 in 32 bits
      {"18446744073709551617", CountStatus::too_large},  // would wrap to 1 in 64 bits
      {"-2147483649", CountStatus::too_large},  // range is checked before the sign
      {"-99999999999", CountStatus::too_large},
      {"1.5", CountStatus::not_integer},
      {"2.", CountStatus::not_integer},
      {"1E2", CountStatus::not_integer},
      {"16#1F", CountStatus::not_integer},      // base-prefixed counts are refused
      {"2#", CountStatus::not_integer},
      {"++2", CountStatus::not_integer},
      {"2-", CountStatus::not_integer},
      {" 2", CountStatus::not_integer},
      {"x", CountStatus::not_integer},
      {"99999999999x", CountStatus::not_integer},  // form is checked before range
  };
  for (const auto& c : cases) {
    // No text here spells 42, so a store on a failure path shows, even of a wrapped value such as
    // the 1 from 4294967297.
    std::int32_t out = 42;
    EXPECT_EQ(parse_repeat_count(c.text, out), c.expected) << '"' << c.text << '"';
    EXPECT_EQ(out, 42) << c.text << " changed the output on failure";
  }
}

}  // namespace
