#pragma once
// The two programs as the tests that run both alike see them: names, parameters, and
// the result line each gives for the nine-line table file's block.
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "support/program_run.h"
#include "support/table_text.h"

namespace testing_support {

struct Program {
  std::string exe;
  std::string control;     // the control file's name
  std::string extension;   // the result file's extension
  std::string result;      // the result file's name for the base name R
  std::string parameters;  // the parameter lines of the control file
  std::string nine_lines;  // the result line of kNineLines' block, CR LF included
};

// DREVOK with TMAX 30 and PER 3.
inline Program drevok_program() {
  return {drevok_exe(), "DREVOK.DAT", ".RES", "R.RES", lines({"30.0 3.0"}),
          lines({"····52.5000···13.2500···17.9167···17.3327···18.3491"})};
}

// FANLIR with TMAX 1000 and BALL 17.
inline Program fanlir_program() {
  return {fanlir_exe(), "FANLIR.DAT", ".PER", "R.PER", lines({"1000.0", "17.0"}),
          lines({"····52.5000···13.2500·········65."})};
}

inline std::vector<Program> programs() { return {drevok_program(), fanlir_program()}; }

// A control file naming result file R, with the program's parameters and these names.
inline std::string control(const Program& p, std::initializer_list<std::string_view> names) {
  return lines({"R"}) + p.parameters + lines(names);
}

}  // namespace testing_support
