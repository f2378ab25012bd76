#include "drevok/program.h"

#include <memory>

#include "drevok/threshold_search.h"
#include "io/formatted_write.h"
#include "io/free_format_reader.h"

namespace drevok {
namespace {

// The program's static variables: its parameters.
struct Variables {
  float TMAX = 0.0f, PER = 0.0f;
};

}  // namespace

tables::Program program() {
  auto v = std::make_shared<Variables>();
  return tables::Program{
      "DREVOK.DAT",
      ".RES",
      [v](io::Runtime& rt) {
        float* const parameters[] = {&v->TMAX, &v->PER};
        io::read_free_format(rt.units, tables::kControlUnit, parameters, false);
      },
      [v](io::Runtime& rt, const tables::Block& b) {
        const Levels r = BPER(b, v->TMAX, v->PER);
        const float line[] = {b.AF, b.AL, r.B, r.BL, r.BR};
        io::write_formatted(rt.units, tables::kResultUnit, io::res_line_layout(), line);
      },
      {tables::kControlUnit, tables::kResultUnit, tables::kTableUnit},
  };
}

}  // namespace drevok
