/*
 * Builds the program from two callbacks over one parameter store: the first fills it from the
 * control file, so it must run before the second, which computes a block's period and writes it.
 */
#include "fanlir/program.h"

#include <memory>

#include "fanlir/interpolation.h"
#include "io/formatted_write.h"
#include "io/free_format_reader.h"

namespace fanlir {

void read_parameters(io::UnitTable& units, tables::Parameters& p) {
  float* const tmax[] = {&p[kTMAX]};
  float* const ball[] = {&p[kBALL]};
  io::read_free_format(units, tables::kControlUnit, tmax, false);
  io::read_free_format(units, tables::kControlUnit, ball, false);
}

tables::Program program() {
  // Both lambdas hold this pointer, so the values outlive this call.
  auto v = std::make_shared<tables::Parameters>();  // the program's static variables
  return tables::Program{
      [v](io::Runtime& rt) { read_parameters(rt.units, *v); },
      [v](io::Runtime& rt, const tables::Block& b) {
        const std::optional<float> T = return_period(b, (*v)[kTMAX], (*v)[kBALL]);
        if (!T) return;
        const float line[] = {b.AF, b.AL, *T};
        io::write_formatted(rt.units, tables::kResultUnit, io::per_line_layout(), line);
      },
      {tables::kControlUnit, tables::kResultUnit},
  };
}

}  // namespace fanlir
