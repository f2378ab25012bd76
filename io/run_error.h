#pragma once
// The two failures that end a run: a record I/O condition (class F) and an
// arithmetic fault (class M). Raised once where they happen, caught once at the top.
#include <string>

namespace io {

// The statement that met a record I/O condition; it names the statement in the report.
enum class Statement { open, read, write, rewind, close };

// Error numbers of the record I/O conditions and arithmetic faults.
namespace err {
inline constexpr int repeat_too_large = 6100;     // repeat count beyond 32 bits
inline constexpr int repeat_not_integer = 6101;   // repeat count not an integer
inline constexpr int double_range = 6102;         // real value beyond double precision
inline constexpr int not_a_number = 6103;         // value text is not a number
inline constexpr int float_range = 6104;          // real value beyond single precision
inline constexpr int rewind_console = 6403;       // rewind of the console
inline constexpr int eof_state = 6405;            // read or write at a set end-of-file state
inline constexpr int invalid_name = 6412;         // open refused for another reason
inline constexpr int already_connected = 6413;    // file connected to another unit
inline constexpr int access_denied = 6414;        // open: access denied
inline constexpr int file_exists = 6415;          // open of a new file that exists
inline constexpr int file_not_found = 6416;       // open of an existing file that is missing
inline constexpr int no_handles = 6417;           // no file handle left
inline constexpr int too_many_units = 6418;       // unit table full
inline constexpr int write_refused = 6421;        // buffer write: access refused or locked
inline constexpr int disk_full = 6422;            // buffer write: no space left
inline constexpr int write_failed = 6423;         // buffer write: any other cause
inline constexpr int read_failed = 6500;          // block read failed
inline constexpr int end_of_file = 6501;          // end of file without a branch
inline constexpr int repeat_below_one = 6502;     // repeat count below 1
inline constexpr int repeat_twice = 6503;         // second repeat count in one value
inline constexpr int not_a_real = 6504;           // value starts with ' or (
inline constexpr int no_memory = 6700;            // no memory for a unit or a block

inline constexpr int fp_invalid = 6101;           // arithmetic: invalid operation
inline constexpr int fp_divide_by_zero = 6103;    // arithmetic: non-zero divided by zero
inline constexpr int fp_overflow = 6104;          // arithmetic: overflow on store
inline constexpr int sqrt_domain = 6201;          // arithmetic: square root of a negative
}  // namespace err

// A record I/O condition: number, statement and the file it concerns.
struct RunError {
  int number;
  Statement statement;
  std::string file;
};

// An arithmetic fault: its number alone says which (see err::fp_*, err::sqrt_domain).
struct ArithFault {
  int number;
};

[[noreturn]] void raise(int number, Statement statement, std::string file);
[[noreturn]] void raise_fault(int number);

}  // namespace io
