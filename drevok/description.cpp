#include "drevok/description.h"

#include "drevok/program.h"

namespace drevok {
namespace {

constexpr const char* kColumns[] = {"AF", "AL", "B", "BL", "BR"};

}  // namespace

const tables::Description& description() {
  static const tables::Description d{
      "drevok", "return levels", "DREVOK.DAT", ".RES", {"TMAX", "PER"}, &read_parameters, &io::res_line_layout, kColumns, &program,
  };
  return d;
}

}  // namespace drevok
