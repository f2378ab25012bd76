/*
 * Builds the program from two callbacks sharing one parameter set: the first fills it, the second
 * passes it to BPER for each block, so the read must come first.
 */
#include "drevok/program.h"

#include <memory>

#include "drevok/threshold_search.h"
#include "io/formatted_write.h"
#include "io/free_format_reader.h"

namespace drevok {

void read_parameters(io::UnitTable& units, tables::Parameters& p) {
  // Order matters: the first value read becomes TMAX, the second PER.
  float* const parameters[] = {&p[kTMAX], &p[kPER]};
  io::read_free_format(units, tables::kControlUnit, parameters, false);
}

tables::Program program() {
  // Both lambdas own it, so it outlives this call.
  auto v = std::make_shared<tables::Parameters>();  // the program's static variables
  return tables::Program{
      [v](io::Runtime& rt) { read_parameters(rt.units, *v); },
      [v](io::Runtime& rt, const tables::Block& b) {
        const Levels r = BPER(b, (*v)[kTMAX], (*v)[kPER]);
        const float line[] = {b.AF, b.AL, r.B, r.BL, r.BR};
        io::write_formatted(rt.units, tables::kResultUnit, io::res_line_layout(), line);
      },
      {tables::kControlUnit, tables::kResultUnit, tables::kTableUnit},
  };
}

}  // namespace drevok
