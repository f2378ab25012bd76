#pragma once
// The bytes of the report that ends a failed run.
#include <string>

#include "io/run_error.h"

namespace io {

// "CR LF run-time error F<nnnn>: <STATEMENT>(<file>) CR LF - <message> CR LF".
std::string run_error_report(const RunError& e);
// "CR LF run-time error M<nnnn>: MATH CR LF - <message> CR LF".
std::string arith_fault_report(const ArithFault& f);
// The one-line message of a record I/O condition.
const char* run_error_message(int number) noexcept;
// The one-line message of an arithmetic fault.
const char* arith_fault_message(int number) noexcept;
// The class letter and four-digit number of a report: "F6416", "M6103".
std::string error_code(char cls, int number);

}  // namespace io
