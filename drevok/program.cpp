#include "drevok/program.h"

#include <memory>

#include "drevok/threshold_search.h"
#include "io/formatted_write.h"
#include "io/free_format_reader.h"

namespace drevok {

void read_parameters(io::UnitTable& units, Parameters& p) {
  float* const parameters[] = {&p.TMAX, &p.PER};
  io::read_free_format(units, tables::kControlUnit, parameters, false);
}

tables::Program program() {
  auto v = std::make_shared<Parameters>();  // the program's static variables
  return tables::Program{
      "DREVOK.DAT",
      ".RES",
      [v](io::Runtime& rt) { read_parameters(rt.units, *v); },
      [v](io::Runtime& rt, const tables::Block& b) {
        const Levels r = BPER(b, v->TMAX, v->PER);
        const float line[] = {b.AF, b.AL, r.B, r.BL, r.BR};
        io::write_formatted(rt.units, tables::kResultUnit, io::res_line_layout(), line);
      },
      {tables::kControlUnit, tables::kResultUnit, tables::kTableUnit},
  };
}

}  // namespace drevok
