#include "fanlir/program.h"

#include <memory>

#include "fanlir/interpolation.h"
#include "io/formatted_write.h"
#include "io/free_format_reader.h"

namespace fanlir {
namespace {

// The program's static variables: its parameters.
struct Variables {
  float TMAX = 0.0f, BALL = 0.0f;
};

}  // namespace

tables::Program program() {
  auto v = std::make_shared<Variables>();
  return tables::Program{
      "FANLIR.DAT",
      ".PER",
      [v](io::Runtime& rt) {
        float* const tmax[] = {&v->TMAX};
        float* const ball[] = {&v->BALL};
        io::read_free_format(rt.units, tables::kControlUnit, tmax, false);
        io::read_free_format(rt.units, tables::kControlUnit, ball, false);
      },
      [v](io::Runtime& rt, const tables::Block& b) {
        const std::optional<float> T = return_period(b, v->TMAX, v->BALL);
        if (!T) return;
        const float line[] = {b.AF, b.AL, *T};
        io::write_formatted(rt.units, tables::kResultUnit, io::per_line_layout(), line);
      },
      {tables::kControlUnit, tables::kResultUnit},
  };
}

}  // namespace fanlir
