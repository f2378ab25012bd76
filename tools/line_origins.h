#pragma once
// Where each line of a gathered result file came from, as gst-batch gather records it
// beside the file (the result file's name with ".lines" for its extension), and as
// gst-plot reads it back: the task and its control file, the run's two parameters, the
// table file and the block (from 1 within that file) that wrote the line, the block's
// header, and what each of the line's values is.
//
// The record is text, one tab-separated row per line: first the row
//   #gst-batch line origins 1 PROGRAM
// then a row of column names
//   line task control P1 P2 table block AF AL C1 ... Cn
// (P1 P2 the program's parameters, C1 ... Cn its result columns after AF and AL), then one row per
// result line in order. Numbers of the run are the shortest decimals that read back to
// the same float; each value's kind is its status name (value, no_crossing_searched,
// lower_bound, not_written). In the names of files, a backslash, tab, CR and LF are
// written \\, \t, \r and \n.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tables/description.h"
#include "tables/value_kind.h"

namespace tools {

inline constexpr const char* kLineOriginsExtension = ".lines";

struct LineOrigin {
  std::size_t line = 0;  // in the gathered file, from 1
  std::size_t task = 0;  // the task's number, from 1
  std::string control;   // the task's control file, as given to gst-batch
  tables::Parameters parameters{};
  std::string table;     // the table file, as the control file names it
  int block = 0;         // its number within that table file, from 1
  float AF = 0.0f, AL = 0.0f;             // the block's header, as the run reads it
  std::vector<tables::ValueKind> kinds;   // one per result column after AF and AL

  bool operator==(const LineOrigin&) const = default;
};

// The record's first two rows, for `program`.
std::string line_origins_header(const tables::Description& program);
// The row of one line; `o` has one kind per column of `program` after AF and AL.
std::string line_origins_row(const tables::Description& program, const LineOrigin& o);

// The shortest decimal that reads back to `x`, as the record writes the numbers of a run.
std::string shortest_decimal(float x);

// The name a kind has in the record (and in the tools' status fields), and back.
const char* kind_name(tables::ValueKind kind);
std::optional<tables::ValueKind> kind_named(std::string_view name);

// Whether a result line of `program` (without its end) begins with the header AF, AL as
// the program writes it: how a reader tells that a record's row is its line's.
bool line_has_header(const tables::Description& program, std::string_view line, float AF, float AL);

// A record as read: its program and lines, or the first fault met (its row, from 1,
// and what is wrong); never throws.
struct LineOriginsRead {
  const tables::Description* program = nullptr;
  std::vector<LineOrigin> lines;
  std::size_t fault_row = 0;  // 0: none
  std::string fault;
};
// Reads a record. Lines must be numbered 1, 2, ... in order; a row of the wrong width,
// an unknown program or kind, or a number that does not read back is a fault.
LineOriginsRead read_line_origins(std::string_view text);

}  // namespace tools
