#include "fanlir/description.h"

#include "fanlir/program.h"

namespace fanlir {
namespace {

constexpr const char* kColumns[] = {"AF", "AL", "T"};

}  // namespace

const tables::Description& description() {
  static const tables::Description d{
      "fanlir", "return periods", "FANLIR.DAT", ".PER", {"TMAX", "BALL"}, &read_parameters, &io::per_line_layout, kColumns, &program,
  };
  return d;
}

}  // namespace fanlir
