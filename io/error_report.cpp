/*
 * Builds the text that reports a failed run, from a RunError or an ArithFault. Both report
 * functions append to one string in a fixed order: the code from error_code, where the failure
 * happened, then a message looked up by number. The lookups are switches over string literals, so
 * they allocate nothing and the pointers they return stay valid for the whole run.
 */
#include "io/error_report.h"

#include <cstdio>

namespace io {
namespace {

// The text for a listed statement opens a parenthesis, which run_error_report closes after the
// file name.
const char* statement_text(Statement s) {
  switch (s) {
    case Statement::open: return ": OPEN(";
    case Statement::read: return ": READ(";
    case Statement::write: return ": WRITE(";
    case Statement::rewind: return ": REWIND(";
    case Statement::close: return ": CLOSE(";
  }
  return ": ";
}

}  // namespace

std::string error_code(char cls, int number) {
  // The longest int takes 11 characters, so with the class letter and the NUL at most 13 of the 16
  // bytes are used. Shorter numbers are padded with zeros: 'F' and 42 give "F0042".
  char buf[16];
  std::snprintf(buf, sizeof buf, "%c%04d", cls, number);
  return buf;
}

const char* run_error_message(int number) noexcept {
  switch (number) {
    case err::repeat_too_large: return "repeat count out of range";
    case err::repeat_not_integer: return "repeat count is not an integer";
    case err::double_range: return "real value out of double precision range";
    case err::not_a_number: return "invalid number in input";
    case err::float_range: return "real value out of single precision range";
    case err::rewind_console: return "rewind of the console not allowed";
    case err::eof_state: return "end of file already reached";
    case err::invalid_name: return "file name or open request refused";
    case err::already_connected: return "file already connected to another unit";
    case err::access_denied: return "access denied";
    case err::file_exists: return "file already exists";
    case err::file_not_found: return "file not found";
    case err::no_handles: return "too many open files";
    case err::too_many_units: return "too many units connected";
    case err::write_refused: return "write refused: access denied or locked";
    case err::disk_full: return "no space left on device";
    case err::write_failed: return "write failed";
    case err::read_failed: return "read failed";
    case err::end_of_file: return "end of file encountered";
    case err::repeat_below_one: return "repeat count less than 1";
    case err::repeat_twice: return "more than one repeat count in a value";
    case err::not_a_real: return "text or complex value for a real item";
    case err::no_memory: return "not enough memory";
  }
  // A number without a case ends here, so the result is never null and run_error_report can append
  // it unchecked.
  return "input/output error";
}

std::string run_error_report(const RunError& e) {
  std::string r = "\r\nrun-time error ";
  r += error_code('F', e.number);
  r += statement_text(e.statement);
  r += e.file;
  r += ")\r\n- ";
  r += run_error_message(e.number);
  r += "\r\n";
  return r;
}

std::string arith_fault_report(const ArithFault& f) {
  std::string r = "\r\nrun-time error ";
  r += error_code('M', f.number);
  r += ": MATH\r\n- ";
  r += arith_fault_message(f.number);
  r += "\r\n";
  return r;
}

const char* arith_fault_message(int number) noexcept {
  switch (number) {
    case err::fp_invalid: return "floating-point error: invalid";
    case err::fp_divide_by_zero: return "floating-point error: divide by zero";
    case err::fp_overflow: return "floating-point error: overflow";
    case err::sqrt_domain: return "sqrt: DOMAIN error";
  }
  return "floating-point error";
}

}  // namespace io
