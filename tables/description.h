#pragma once
// A program as everything around it knows it, written once in the program's own room:
// its name and what it computes, its control file and how it reads its parameters, its
// result file and line, the units it closes, and its computation on one block. The frame
// runs it from here; gst-batch, gst-plot and the Python module read it.
#include <array>
#include <cstddef>
#include <span>

#include "io/record_layout.h"
#include "tables/block.h"
#include "tables/value_kind.h"

namespace tables {

// The run's two parameters, in the order the control file gives them.
using Parameters = std::array<float, 2>;

// The most values a result line holds.
inline constexpr std::size_t kMaxColumns = 5;

// One value of a result line: its name, and whether it can hold the program's marker
// (a value written where the computation found none).
struct ResultColumn {
  const char* name;
  bool marked;
};

struct Description {
  const char* name;          // the executable
  const char* computes;      // what it computes, as its usage text says it
  const char* result_kind;   // what its result file holds, in one word
  const char* control_file;  // the control file it reads in its directory
  const char* extension;     // its result file's extension
  std::array<const char*, 2> parameter_names;
  // The free-format reads of the parameters from the control file, positioned after
  // line 1: how many values each read takes, in order (a read starts a new line).
  std::span<const std::size_t> parameter_reads;
  // The layout of a result line, and its values in order (at most kMaxColumns).
  const io::RecordLayout& (*result_layout)();
  std::span<const ResultColumn> columns;
  float marker;  // the marker of its marked columns
  // The units closed before the stop, in order.
  std::span<const int> closes;
  // The values of the block's result line, one per column, into `values`; false when the
  // program writes no line for the block. With `kinds` (null: not wanted), what each
  // column's value is, also for a block without a line. A fault is raised as in the program.
  bool (*compute)(const Block& block, const Parameters& parameters, float* values, ValueKind* kinds);
};

}  // namespace tables
