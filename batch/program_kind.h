#pragma once
// The two programs gst-batch can drive, with the fixed names a run directory needs.
#include <string_view>

#include "tables/frame.h"

namespace batch {

struct ProgramKind {
  const char* name;          // "drevok": the executable
  const char* control_file;  // "DREVOK.DAT": the name the program reads
  const char* extension;     // ".RES": the result file's extension
  tables::Program (*make)();  // the program as the frame runs it (for the check step)
};

// The program of that name, or nullptr.
const ProgramKind* find_program_kind(std::string_view name);

}  // namespace batch
