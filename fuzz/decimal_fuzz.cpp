// Fuzz target: the conversion of a value text to single precision, against the
// reference built from the C library (support/decimal_reference.h).
//
// Input: the value text. Checked for decimal_to_float on the whole text, for
// scan_decimal (the scanner's one-pass conversion) that it stops at the end of the
// longest prefix of the accepted form and converts that prefix alike, and for
// scan_terminated_decimal (a record reader's scan, stopped by the NUL after the text)
// that it stops and converts as scan_decimal.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "io/decimal_to_float.h"
#include "support/decimal_reference.h"
#include "support/float_bits.h"

namespace {

using testing_support::longest_number;
using testing_support::reference_decimal_to_float;

void expect_same(io::ConvStatus got, float got_value, io::ConvStatus want, float want_value, const char* what) {
  fuzz::require(got == want, what);
  if (want == io::ConvStatus::ok)
    fuzz::require(testing_support::bits(got_value) == testing_support::bits(want_value), what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  float want = 0.0f;
  const io::ConvStatus want_status = reference_decimal_to_float(text, want);
  float got = 0.0f;
  const io::ConvStatus got_status = io::decimal_to_float(text, got);
  expect_same(got_status, got, want_status, want, "decimal_to_float differs from the reference");

  const char* stop = nullptr;
  float scanned = 0.0f;
  const io::ConvStatus scan_status = io::scan_decimal(text.data(), text.data() + text.size(), stop, scanned);
  fuzz::require(stop >= text.data() && stop <= text.data() + text.size(), "scan_decimal stops inside the text");
  const auto length = static_cast<std::size_t>(stop - text.data());
  fuzz::require(length == longest_number(text), "scan_decimal stops at the end of the longest number");
  if (length == 0) {
    fuzz::require(scan_status == io::ConvStatus::not_a_number, "no number: not_a_number");
  } else {
    float prefix = 0.0f;
    const io::ConvStatus prefix_status = reference_decimal_to_float(text.substr(0, length), prefix);
    fuzz::require(prefix_status != io::ConvStatus::not_a_number, "scan_decimal stops after a number");
    expect_same(scan_status, scanned, prefix_status, prefix, "scan_decimal differs from the reference");
  }

  const std::string record(text);  // its NUL ends the scan
  const char* record_stop = nullptr;
  float record_value = 0.0f;
  const io::ConvStatus record_status =
      io::scan_terminated_decimal(record.data(), record.data() + record.size(), record_stop, record_value);
  fuzz::require(record_stop == record.data() + length, "scan_terminated_decimal stops where scan_decimal does");
  expect_same(record_status, record_value, scan_status, scanned, "scan_terminated_decimal differs from scan_decimal");
  return 0;
}
