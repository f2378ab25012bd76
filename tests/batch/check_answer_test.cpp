// A check's answer: each outcome's bytes, read back as written, and every other form
// refused with its reason.
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "batch/check_answer.h"

namespace {

using batch::AnswerStatus;
using batch::CheckAnswer;
using batch::CheckFailure;
using batch::CheckKinds;

TEST(CheckAnswer, EncodesAndReadsBack) {
  struct Case {
    CheckAnswer answer;
    std::string bytes;
  };
  const Case cases[] = {
      {CheckFailure{4, "run-time error F6416: OPEN(X.GST) - file not found"},
       "4\nrun-time error F6416: OPEN(X.GST) - file not found"},
      {CheckFailure{0, "cannot read the control file"}, "0\ncannot read the control file"},
      {CheckFailure{12, ""}, "12\n"},
      // A report of several lines, one that looks like a good run's, CR LF and a NUL: all its bytes.
      {CheckFailure{3, "one\ntwo\r\n\nthree\n"}, "3\none\ntwo\r\n\nthree\n"},
      {CheckFailure{7, "=1 0 0 0 0 0"}, "7\n=1 0 0 0 0 0"},
      {CheckFailure{2, std::string("a\0b", 3)}, std::string("2\na\0b", 5)},
      {CheckFailure{18446744073709551615u, "x"}, "18446744073709551615\nx"},
      {CheckKinds{4, {0, 0, 1, 0, 2}}, "=4 0 0 1 0 2"},
      {CheckKinds{0, {}}, "=0 0 0 0 0 0"},
      {CheckKinds{1000, {10, 200, 3000, 40000, 18446744073709551615u}}, "=1000 10 200 3000 40000 18446744073709551615"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(batch::encode_answer(c.answer), c.bytes);
    CheckAnswer back = CheckFailure{99, "untouched"};
    ASSERT_EQ(batch::decode_answer(c.bytes, back), AnswerStatus::ok);
    EXPECT_EQ(back, c.answer);
  }
}

TEST(CheckAnswer, RefusesMalformedAnswers) {
  struct Case {
    std::string bytes;
    AnswerStatus status;
  };
  const Case cases[] = {
      {"", AnswerStatus::empty},
      {"4", AnswerStatus::no_report},                      // the newline cut off
      {"\nreport", AnswerStatus::bad_number},              // no line
      {"x\nreport", AnswerStatus::bad_number},
      {"04\nreport", AnswerStatus::bad_number},            // a leading zero
      {"+4\nreport", AnswerStatus::bad_number},
      {"-4\nreport", AnswerStatus::bad_number},
      {" 4\nreport", AnswerStatus::bad_number},
      {"4 \nreport", AnswerStatus::bad_number},
      {"4\r\nreport", AnswerStatus::bad_number},
      {"18446744073709551616\nreport", AnswerStatus::bad_number},  // beyond the largest count
      {"=", AnswerStatus::bad_number},
      {"=4", AnswerStatus::wrong_count},
      {"=4 0 0 1 0", AnswerStatus::wrong_count},           // the last count missing
      {"=4 0 0 1 0 2 7", AnswerStatus::wrong_count},       // one count too many
      {"=4 0 0 1 0 ", AnswerStatus::bad_number},           // a blank and nothing after it
      {"=4 0 0 1 0 2 ", AnswerStatus::bad_number},
      {"=4 0  1 0 2", AnswerStatus::bad_number},           // two blanks: an empty count
      {"= 4 0 0 1 0 2", AnswerStatus::bad_number},
      {"=4 0 0 x 0 2", AnswerStatus::bad_number},
      {"=4 0 0 01 0 2", AnswerStatus::bad_number},
      {"=4 0 0 1 0 2\n", AnswerStatus::bad_number},
      {"=4\t0 0 1 0 2", AnswerStatus::bad_number},
      {"=4 0 0 1 0 18446744073709551616", AnswerStatus::bad_number},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    CheckAnswer back = CheckFailure{99, "untouched"};
    EXPECT_EQ(batch::decode_answer(c.bytes, back), c.status);
    EXPECT_EQ(back, CheckAnswer(CheckFailure{99, "untouched"}));
  }
}

}  // namespace
