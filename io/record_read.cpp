/*
 * Applies the end-of-file rules in two steps, the state check before the record is taken, raising
 * only without a branch.
 */
#include "io/record_read.h"

namespace io {

bool read_may_start(const Connection& c, bool eof_branch) {
  if (!c.at_eof()) return true;
  if (eof_branch) return false;
  raise(err::eof_state, Statement::read, c.name());
}

bool next_record_or_eof(Connection& c, std::string_view& data, bool eof_branch) {
  if (c.next_record(data)) return true;
  if (eof_branch) return false;
  raise(err::end_of_file, Statement::read, c.name());
}

}  // namespace io
