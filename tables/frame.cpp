#include "tables/frame.h"

#include <string>

#include "io/free_format_writer.h"
#include "io/platform.h"
#include "io/text_field.h"

namespace tables {

std::string file_name(const char (&NAME)[8], std::string_view extension) {
  std::string name(NAME, sizeof NAME);
  name += extension;
  return name;
}

void stop(io::Console& console) {
  if (console.state()) console.write_raw("\r\n");
  console.write_raw("Stop - Program terminated.\r\n");
}

void run_steps(io::Runtime& rt, const Description& d) {
  const Program program = d.program();
  TableReader reader;
  char NAME[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  io::UnitTable& u = rt.units;
  u.open(kControlUnit, d.control_file, io::OpenRule::existing);
  u.open(kScratchUnit, kScratchFile, io::OpenRule::existing_or_new, io::UnitKind::memory);
  io::read_text_field(u, kControlUnit, NAME, false);
  u.open(kResultUnit, file_name(NAME, d.extension), io::OpenRule::new_file);
  program.read_parameters(rt);
  while (io::read_text_field(u, kControlUnit, NAME, true) == 0) {
    std::string table = file_name(NAME, kTableExtension);
    io::write_text_item(u, rt.console, io::kConsole, table);
    u.open(kTableUnit, table, io::OpenRule::existing);
    reader.read_file(rt, program.block_step);
  }
  for (int unit : program.closes) u.close(unit);
  stop(rt.console);
}

int run_frame(const Description& d) {
  io::prepare_process();
  io::Runtime rt;
  return io::run_program(rt, [&] { run_steps(rt, d); });
}

}  // namespace tables
