/*
 * Runs the frame only when the command line yields a negative status, meaning carry on.
 */
#include "fanlir/program.h"
#include "tables/command_line.h"

int main(int argc, char** argv) {
  const tables::Usage usage{"fanlir", "return periods", "FANLIR.DAT", ".PER"};
  if (int status = tables::handle_command_line(argc, argv, usage); status >= 0) return status;
  return tables::run_frame(fanlir::program());
}
