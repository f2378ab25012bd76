#pragma once
// A control file with its second parameter (DREVOK's PER, FANLIR's BALL) given another
// value: the bytes of that parameter's value text, found as the program's free-format
// read takes them, replaced by the new text, every other byte kept. What a sweep runs
// is then what a user writing the file by hand would have run.
#include <cstddef>
#include <string>
#include <string_view>

#include "tables/description.h"

namespace batch {

// Whether `value` may be put in as a parameter's value text: one text without a
// separator that the programs' read takes as a number.
bool is_sweep_value(std::string_view value);

enum class RewriteStatus {
  ok,
  repeat_count,  // a repeat count (r*c) gives one of the parameters
  null_value,    // the parameter is a null value, so the run keeps its initial value
  slash,         // a slash ends the read before the parameter
  not_a_number,  // a parameter's text does not read as a number
  missing,       // the control file ends before the parameter
  unreadable,    // the rewritten file would not read back as the same parameters
};

struct Rewrite {
  RewriteStatus status = RewriteStatus::ok;
  std::size_t line = 0;  // the control file's line where the parameter (or the trouble) is
  std::string text;      // ok: the rewritten control file
};

// The control file `control` of program `d` with its second parameter's value text
// replaced by `value` (an is_sweep_value). Never throws for the file's content: a
// control file that cannot be rewritten safely gives its status and line.
Rewrite rewrite_second_parameter(const tables::Description& d, std::string_view control, std::string_view value);

// Why a control file cannot be rewritten, in words after "FILE:LINE: ".
std::string rewrite_refusal(const tables::Description& d, RewriteStatus status);

}  // namespace batch
