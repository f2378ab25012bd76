// The free-format read over a real file: separators, null values, repeat counts, the
// slash, number syntax and range, end of file, and where the next read starts.
#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "io/free_format_reader.h"
#include "io/io_helpers.h"

namespace {

using io::OpenRule;
using iotest::bits;
using iotest::hex;
using iotest::InTempDir;
using iotest::outcome;

constexpr std::nullopt_t keep = std::nullopt;  // the variable keeps its old value
// No row's input spells this number, so a variable that still holds it was not assigned.
constexpr float kOld = -777.25f;               // every variable's value before the read
constexpr int ok = 0;
// Expected only in rows with an end-of-file branch; without one, running out of input is expected
// as error 6501.
constexpr int eof = -1;

// Makes line ends and tabs visible, so that a row's input stays on one line of the trace. The cut
// at 60 counts the escaped text and mainly serves the 283-character item.
std::string show(const std::string& s) {
  std::string out;
  for (char ch : s) {
    if (ch == '\n') out += "\\n";
    else if (ch == '\r') out += "\\r";
    else if (ch == '\t') out += "\\t";
    else out += ch;
  }
  return out.size() > 60 ? out.substr(0, 60) + "..." : out;
}

// Reads `vars` of the variables (each kOld before) from a file of `input` and checks
// every variable, the status or run-time error, and the line the next read starts with.
void check_read(InTempDir& tmp, const std::string& input, int vars, bool eof_branch,
                std::span<const std::optional<float>> want, int result, const std::string& next) {
  SCOPED_TRACE("input \"" + show(input) + "\" with " + std::to_string(vars) + " variables" +
               (eof_branch ? " and an end-of-file branch" : ""));
  tmp.dir().write("IN.DAT", input);
  io::UnitTable u;
  u.open(1, "IN.DAT", OpenRule::existing);
  std::vector<float> v(want.size(), kOld);
  std::vector<float*> ptrs;
  for (float& x : v) ptrs.push_back(&x);
  int status = 99;
  const std::string outcome_text = outcome([&] {
    status = io::read_free_format(u, 1, std::span<float* const>(ptrs.data(), static_cast<std::size_t>(vars)),
                                  eof_branch);
  });
  if (result > 0) {
    EXPECT_EQ(outcome_text, 'F' + std::to_string(result) + " READ(IN.DAT)");
  } else {
    EXPECT_EQ(outcome_text, "ok");
    EXPECT_EQ(status, result);
    EXPECT_EQ(iotest::read_trimmed(u, 1), next);
  }
  for (std::size_t i = 0; i < want.size(); ++i) {
    const float w = want[i].value_or(kOld);
    EXPECT_EQ(bits(v[i]), bits(w)) << "variable " << "ABCDE"[i] << ": got " << hex(v[i]) << ", expected "
                                   << (want[i] ? hex(w) : "unchanged");
  }
}

TEST(FreeFormatRead, Cases) {
  const std::string long_text = std::string(280, '0') + "1.5";  // 283 characters
  const struct {
    std::string input;  // the file's bytes
    int vars;           // how many of A, B, C the read gets
    bool eof_branch;
    std::array<std::optional<float>, 3> want;  // A, B, C after the read
    int result;         // status 0 or -1, or the number of the run-time error
    std::string next;   // the line the following read starts with (not for errors)
  } cases[] = {
      // Separators.
      {"1.5 2.5\nNEXT\n", 2, false, {1.5f, 2.5f, keep}, ok, "NEXT"},
      {"1.5,2.5\nNEXT\n", 2, false, {1.5f, 2.5f, keep}, ok, "NEXT"},
      {"1.5 , 2.5\nNEXT\n", 2, false, {1.5f, 2.5f, keep}, ok, "NEXT"},
      {"1.5,   2.5\nNEXT\n", 2, false, {1.5f, 2.5f, keep}, ok, "NEXT"},
      {"1.5\t2.5\nNEXT\n", 2, false, {1.5f, 2.5f, keep}, ok, "NEXT"},
      {"1.5\t,\t2.5\nNEXT\n", 2, false, {1.5f, 2.5f, keep}, ok, "NEXT"},
      {"1.5\n2.5\nNEXT\n", 2, false, {1.5f, 2.5f, keep}, ok, "NEXT"},
      {"\n   \n1.5 2.5\nNEXT\n", 2, false, {1.5f, 2.5f, keep}, ok, "NEXT"},
      {"1.5 2.5 3.5\nNEXT\n", 2, false, {1.5f, 2.5f, keep}, ok, "NEXT"},
      {"1.5\r 2.5\n3.5\nNEXT\n", 2, false, {1.5f, 3.5f, keep}, ok, "NEXT"},
      {"1.5 ,\n2.5\nNEXT\n", 2, false, {1.5f, 2.5f, keep}, ok, "NEXT"},
      {"1,5\nNEXT\n", 2, false, {1.0f, 5.0f, keep}, ok, "NEXT"},
      {long_text + " 2\nNEXT\n", 2, false, {1.5f, 2.0f, keep}, ok, "NEXT"},
      // Null values.
      {",2.5\nNEXT\n", 2, false, {keep, 2.5f, keep}, ok, "NEXT"},
      {"\n ,2.5\nNEXT\n", 2, false, {keep, 2.5f, keep}, ok, "NEXT"},
      {"1.5,,2.5\nNEXT\n", 3, false, {1.5f, keep, 2.5f}, ok, "NEXT"},
      {"1.5,\n,2.5\nNEXT\n", 3, false, {1.5f, keep, 2.5f}, ok, "NEXT"},
      {"1,,\n3\nNEXT\n", 3, false, {1.0f, keep, 3.0f}, ok, "NEXT"},
      // The slash.
      {"1.5 / 2.5\nNEXT\n", 2, false, {1.5f, keep, keep}, ok, "NEXT"},
      {"1.5/2.5\nNEXT\n", 2, false, {1.5f, keep, keep}, ok, "NEXT"},
      {"/\nNEXT\n", 2, false, {keep, keep, keep}, ok, "NEXT"},
      {"\n/\nNEXT\n", 2, false, {keep, keep, keep}, ok, "NEXT"},
      {"1.5/\n2.5\n", 2, false, {1.5f, keep, keep}, ok, "2.5"},
      {"1.5\n/ 2.5\nNEXT\n", 2, false, {1.5f, keep, keep}, ok, "NEXT"},
      // Repeat counts.
      {"2*7.5\nNEXT\n", 2, false, {7.5f, 7.5f, keep}, ok, "NEXT"},
      {"2*\nNEXT\n", 2, false, {keep, keep, keep}, ok, "NEXT"},
      {"2*\n5\nNEXT\n", 3, false, {keep, keep, 5.0f}, ok, "NEXT"},
      {"2*,3\nNEXT\n", 3, false, {keep, keep, 3.0f}, ok, "NEXT"},
      {"2*1 3\nNEXT\n", 3, false, {1.0f, 1.0f, 3.0f}, ok, "NEXT"},
      {"3*1\nNEXT\n", 2, false, {1.0f, 1.0f, keep}, ok, "NEXT"},
      {"2*0.5/\nNEXT\n", 3, false, {0.5f, 0.5f, keep}, ok, "NEXT"},
      {"3*4/ 9\nNEXT\n", 3, false, {4.0f, 4.0f, 4.0f}, ok, "NEXT"},  // copies go on past the slash
      {"2*/ 9\nNEXT\n", 3, false, {keep, keep, keep}, ok, "NEXT"},
      {"1* 5\nNEXT\n", 2, false, {keep, 5.0f, keep}, ok, "NEXT"},
      {"1*\n5\nNEXT\n", 2, false, {keep, 5.0f, keep}, ok, "NEXT"},
      {"1*,5\nNEXT\n", 2, false, {keep, 5.0f, keep}, ok, "NEXT"},
      {"+2*6\nNEXT\n", 2, false, {6.0f, 6.0f, keep}, ok, "NEXT"},
      {"0*5\n", 2, false, {keep, keep, keep}, 6502, ""},
      {"-5*1\n", 2, false, {keep, keep, keep}, 6502, ""},
      {"*5\n", 2, false, {keep, keep, keep}, 6502, ""},
      {"+*5\n", 2, false, {keep, keep, keep}, 6502, ""},
      {"2*3 *4\n", 3, false, {3.0f, 3.0f, keep}, 6502, ""},
      {"2*3*4\n", 2, false, {keep, keep, keep}, 6503, ""},
      {"1*3*4\n", 2, false, {keep, keep, keep}, 6503, ""},
      {"1.5*2\n", 2, false, {keep, keep, keep}, 6101, ""},
      {"16#1F*2\n", 2, false, {keep, keep, keep}, 6101, ""},
      {"99999999999*1\n", 2, false, {keep, keep, keep}, 6100, ""},
      // Number syntax and range.
      {"1.5E2 1.5e2\nNEXT\n", 2, false, {150.0f, 150.0f, keep}, ok, "NEXT"},
      {"1.5D2,1.5d2\nNEXT\n", 2, false, {150.0f, 150.0f, keep}, ok, "NEXT"},
      {"1.5+2 150\nNEXT\n", 2, false, {150.0f, 150.0f, keep}, ok, "NEXT"},
      {"+150. 7\nNEXT\n", 2, false, {150.0f, 7.0f, keep}, ok, "NEXT"},
      {"1.5-2 2+4\nNEXT\n", 2, false, {0.015f, 20000.0f, keep}, ok, "NEXT"},
      {".5 5.\nNEXT\n", 2, false, {0.5f, 5.0f, keep}, ok, "NEXT"},
      {"-.5 -0\nNEXT\n", 2, false, {-0.5f, -0.0f, keep}, ok, "NEXT"},
      {"3.4028234E38 -3.4028234E38\n", 2, false, {FLT_MAX, -FLT_MAX, keep}, ok, "<eof>"},
      {"1E-40 1E-50\n", 2, false, {1e-40f, 0.0f, keep}, ok, "<eof>"},
      {"16777217 -1E-50\n", 2, false, {16777216.0f, -0.0f, keep}, ok, "<eof>"},
      {"+\n", 2, false, {keep, keep, keep}, 6103, ""},
      {".\n", 2, false, {keep, keep, keep}, 6103, ""},
      {"E5\n", 2, false, {keep, keep, keep}, 6103, ""},
      {"1.5E\n", 2, false, {keep, keep, keep}, 6103, ""},
      {"1.5E+\n", 2, false, {keep, keep, keep}, 6103, ""},
      {"1.5x\n", 2, false, {keep, keep, keep}, 6103, ""},
      {"1.2.3\n", 2, false, {keep, keep, keep}, 6103, ""},
      {"1(\n", 2, false, {keep, keep, keep}, 6103, ""},
      {"1 1.5x\n", 2, false, {1.0f, keep, keep}, 6103, ""},  // A keeps what it was given
      {"1,,\nNEXT\n", 3, false, {1.0f, keep, keep}, 6103, ""},
      {"'1.5'\n", 2, false, {keep, keep, keep}, 6504, ""},
      {"(1.5,2.5)\n", 2, false, {keep, keep, keep}, 6504, ""},
      {"1.5 2*'x'\n", 3, false, {1.5f, keep, keep}, 6504, ""},
      {"3.4028235E38\n", 2, false, {keep, keep, keep}, 6104, ""},
      {"1E39\n", 2, false, {keep, keep, keep}, 6104, ""},
      {"1E400\n", 2, false, {keep, keep, keep}, 6102, ""},
      // No variables: exactly one record.
      {"1 2 3\nNEXT\n", 0, false, {keep, keep, keep}, ok, "NEXT"},
      {"\nNEXT\n", 0, false, {keep, keep, keep}, ok, "NEXT"},
      {"1 2 3\n", 0, true, {keep, keep, keep}, ok, "<eof>"},
      {"", 0, true, {keep, keep, keep}, eof, "<eof>"},
      {"", 0, false, {keep, keep, keep}, 6501, ""},
      // End of file.
      {"1.5 2.5", 2, false, {1.5f, 2.5f, keep}, ok, "<eof>"},
      {"1.5\n", 2, true, {1.5f, keep, keep}, eof, "<eof>"},
      {"1.5,\n\n  \n", 2, true, {1.5f, keep, keep}, eof, "<eof>"},
      {"2*7\n", 3, true, {7.0f, 7.0f, keep}, eof, "<eof>"},
      {"", 2, true, {keep, keep, keep}, eof, "<eof>"},
      {"", 2, false, {keep, keep, keep}, 6501, ""},
      {"1.5\n", 2, false, {1.5f, keep, keep}, 6501, ""},
  };
  InTempDir tmp;
  for (const auto& c : cases) check_read(tmp, c.input, c.vars, c.eof_branch, c.want, c.result, c.next);
}

// Null values of a repeat count followed by blanks and then a comma: the blank after
// "r*" ends the count's null value and is the separator before the next value, so the
// comma after it joins that blank instead of enclosing one more null value. Five
// variables A to E show where each value lands.
TEST(FreeFormatRead, RepeatedNullsBeforeBlanksAndCommas) {
  const struct {
    std::string input;
    int vars;
    bool eof_branch;
    std::array<std::optional<float>, 5> want;
    int result;
    std::string next;
  } cases[] = {
      {"3* ,5\nNEXT\n", 4, false, {keep, keep, keep, 5.0f, keep}, ok, "NEXT"},
      {"2*  ,5\nNEXT\n", 3, false, {keep, keep, 5.0f, keep, keep}, ok, "NEXT"},
      {"2*\t,5\nNEXT\n", 3, false, {keep, keep, 5.0f, keep, keep}, ok, "NEXT"},
      {"2* \t , \t5\nNEXT\n", 3, false, {keep, keep, 5.0f, keep, keep}, ok, "NEXT"},
      {"2* ,5 6 7\nNEXT\n", 4, false, {keep, keep, 5.0f, 6.0f, keep}, ok, "NEXT"},
      {"3* ,5\nNEXT\n", 2, false, {keep, keep, keep, keep, keep}, ok, "NEXT"},  // the rest dropped
      // A second comma encloses a null value, with or without blanks before it.
      {"2* , ,5\nNEXT\n", 4, false, {keep, keep, keep, 5.0f, keep}, ok, "NEXT"},
      {"2* ,,5\nNEXT\n", 4, false, {keep, keep, keep, 5.0f, keep}, ok, "NEXT"},
      {"2*,,5\nNEXT\n", 4, false, {keep, keep, keep, 5.0f, keep}, ok, "NEXT"},
      {"2*, ,5\nNEXT\n", 4, false, {keep, keep, keep, 5.0f, keep}, ok, "NEXT"},
      // After values, as the values end with a blank or a comma.
      {"1.5 2* ,5\nNEXT\n", 4, false, {1.5f, keep, keep, 5.0f, keep}, ok, "NEXT"},
      {"1.5,2* ,5\nNEXT\n", 4, false, {1.5f, keep, keep, 5.0f, keep}, ok, "NEXT"},
      {"1.5 , 2*  , 5\nNEXT\n", 4, false, {1.5f, keep, keep, 5.0f, keep}, ok, "NEXT"},
      {"1 2 2* ,5\nNEXT\n", 5, false, {1.0f, 2.0f, keep, keep, 5.0f}, ok, "NEXT"},
      {"2* ,5 2* ,6\nNEXT\n", 5, false, {keep, keep, 5.0f, keep, keep}, ok, "NEXT"},
      {"2* ,5 2* ,6 7\nNEXT\n", 5, false, {keep, keep, 5.0f, keep, keep}, ok, "NEXT"},
      {"2* ,5 1* ,6\nNEXT\n", 5, false, {keep, keep, 5.0f, keep, 6.0f}, ok, "NEXT"},
      // A count of one: one null value, like any other count.
      {"1* ,5\nNEXT\n", 2, false, {keep, 5.0f, keep, keep, keep}, ok, "NEXT"},
      {"1.5 1* ,5\nNEXT\n", 3, false, {1.5f, keep, 5.0f, keep, keep}, ok, "NEXT"},
      {"1.5 1*,5\nNEXT\n", 3, false, {1.5f, keep, 5.0f, keep, keep}, ok, "NEXT"},
      {"1.5 2*,5\nNEXT\n", 4, false, {1.5f, keep, keep, 5.0f, keep}, ok, "NEXT"},
      // Copies of a value followed by a blank and a comma.
      {"2*7.5 ,5\nNEXT\n", 3, false, {7.5f, 7.5f, 5.0f, keep, keep}, ok, "NEXT"},
      {"2*7.5 , ,5\nNEXT\n", 4, false, {7.5f, 7.5f, keep, 5.0f, keep}, ok, "NEXT"},
      // The record end after the count acts as the blank.
      {"2*\n,5\nNEXT\n", 3, false, {keep, keep, 5.0f, keep, keep}, ok, "NEXT"},
      {"2*   \n  ,5\nNEXT\n", 3, false, {keep, keep, 5.0f, keep, keep}, ok, "NEXT"},
      {"2* ,\n5\nNEXT\n", 3, false, {keep, keep, 5.0f, keep, keep}, ok, "NEXT"},
      {"2* ,\n,5\nNEXT\n", 4, false, {keep, keep, keep, 5.0f, keep}, ok, "NEXT"},
      // A slash after the blank ends the read.
      {"2* /5\nNEXT\n", 3, false, {keep, keep, keep, keep, keep}, ok, "NEXT"},
      {"2* ,/5\nNEXT\n", 3, false, {keep, keep, keep, keep, keep}, ok, "NEXT"},
      // End of file, and failures after the comma.
      {"2* ,\n", 3, true, {keep, keep, keep, keep, keep}, eof, "<eof>"},
      {"2* ,5\n", 4, true, {keep, keep, 5.0f, keep, keep}, eof, "<eof>"},
      {"2* ,x\n", 3, false, {keep, keep, keep, keep, keep}, 6103, ""},
      {"2* ,*5\n", 3, false, {keep, keep, keep, keep, keep}, 6502, ""},
  };
  InTempDir tmp;
  for (const auto& c : cases) check_read(tmp, c.input, c.vars, c.eof_branch, c.want, c.result, c.next);
}

}  // namespace
