#pragma once
// The start of every read statement: the end-of-file rules shared by text-field and
// free-format reads, for any source of records (a unit has next_record, at_eof and
// name). Inline: every record of a run passes through them.
#include <string_view>

#include "io/unit.h"

namespace io {

// Whether a read may go on: false when the end-of-file state is already set and the
// caller has an end-of-file branch; 6405 when it has none.
template <typename Source>
inline bool read_may_start(const Source& c, bool eof_branch) {
  if (!c.at_eof()) return true;
  if (eof_branch) return false;
  raise(err::eof_state, Statement::read, c.name());
}

// Takes the next record for a read statement: false at end of file with a branch,
// 6501 without one.
template <typename Source>
inline bool next_record_or_eof(Source& c, std::string_view& data, bool eof_branch) {
  if (c.next_record(data)) return true;
  if (eof_branch) return false;
  raise(err::end_of_file, Statement::read, c.name());
}

}  // namespace io
