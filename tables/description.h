#pragma once
// A program as everything around it knows it, written once in the program's own room:
// its name and what it computes, its control file and result extension, its parameters
// and their reader, and its result line. The frame runs it from here; gst-batch,
// gst-plot and the Python module read it.
#include <array>
#include <span>

#include "io/record_layout.h"
#include "io/unit_table.h"

namespace tables {

struct Program;

// The run's two parameters, in the order the control file gives them.
using Parameters = std::array<float, 2>;

struct Description {
  const char* name;          // the executable
  const char* computes;      // what it computes, as its usage text says it
  const char* control_file;  // the control file it reads in its directory
  const char* extension;     // its result file's extension
  std::array<const char*, 2> parameter_names;
  // Reads the parameters from the control file on unit 1, positioned after line 1, as
  // the program reads them.
  void (*read_parameters)(io::UnitTable& units, Parameters& p);
  // The layout of a result line, and the names of its values in order.
  const io::RecordLayout& (*result_layout)();
  std::span<const char* const> columns;
  // The program as the frame runs it, with static variables of its own.
  Program (*program)();
};

}  // namespace tables
