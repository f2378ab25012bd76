#pragma once
// Helpers shared by the record I/O tests: a temporary current directory and the
// run-time error that an operation raises, in a short printable form.
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>

#include "io/run_error.h"
#include "io/text_field.h"
#include "io/unit_table.h"
#include "support/float_bits.h"
#include "support/program_run.h"

namespace iotest {

// A fresh temporary directory that is the current directory while the object lives.
class InTempDir {
 public:
  InTempDir() = default;
  const testing_support::TempDir& dir() const { return dir_; }

 private:
  testing_support::TempDir dir_;
  testing_support::InDirectory in_{dir_.path()};
};

// Both kinds of unit: each test of what a unit does runs on both, which must not differ.
inline constexpr io::UnitKind kUnitKinds[] = {io::UnitKind::file, io::UnitKind::memory};
inline const char* kind_name(io::UnitKind k) { return k == io::UnitKind::memory ? "in memory" : "on file"; }

inline const char* statement_name(io::Statement s) {
  switch (s) {
    case io::Statement::open: return "OPEN";
    case io::Statement::read: return "READ";
    case io::Statement::write: return "WRITE";
    case io::Statement::rewind: return "REWIND";
    case io::Statement::close: return "CLOSE";
  }
  return "?";
}

// Runs f and describes the run-time error it raised as "F<number> <STATEMENT>(<file>)",
// or "ok" when it returned.
template <typename F>
std::string outcome(F&& f) {
  try {
    f();
  } catch (const io::RunError& e) {
    return 'F' + std::to_string(e.number) + ' ' + statement_name(e.statement) + "(" + e.file + ")";
  }
  return "ok";
}

// One text-field read of the given width with an end-of-file branch: the field, or
// "<eof>" when the branch was taken.
inline std::string read_line(io::UnitTable& units, int unit, std::size_t width = 80) {
  std::string field(width, '?');
  return io::read_text_field(units, unit, std::span<char>(field), true) == 0 ? field : "<eof>";
}

// The same with trailing blanks removed, for comparing short lines.
inline std::string read_trimmed(io::UnitTable& units, int unit) {
  std::string s = read_line(units, unit);
  if (s != "<eof>") s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

using testing_support::bits;
using testing_support::hex;

}  // namespace iotest
