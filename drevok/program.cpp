#include "drevok/program.h"

#include <memory>

#include "drevok/threshold_search.h"
#include "io/formatted_write.h"
#include "io/free_format_reader.h"

namespace drevok {
namespace {

// The program's static variables: parameters and the results of the last search.
struct Variables {
  float TMAX = 0.0f, PER = 0.0f;
  float B = 0.0f, BL = 0.0f, BR = 0.0f;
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
        BPER(b.GMIN, b.DI, b.CUMG, b.N, v->TMAX, v->PER, v->B, v->BL, v->BR);
        const float line[] = {b.AF, b.AL, v->B, v->BL, v->BR};
        io::write_formatted(rt.units, tables::kResultUnit, io::res_line_layout(), line);
      },
      {tables::kControlUnit, tables::kResultUnit, tables::kTableUnit},
  };
}

}  // namespace drevok
