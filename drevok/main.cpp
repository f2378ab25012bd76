#include "drevok/program.h"
#include "tables/command_line.h"

int main(int argc, char** argv) {
  const tables::Usage usage{"drevok", "return levels", "DREVOK.DAT", ".RES"};
  if (int status = tables::handle_command_line(argc, argv, usage); status >= 0) return status;
  return tables::run_frame(drevok::program());
}
