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

int run_frame(const Program& program) {
  io::prepare_process();
  io::Runtime rt;
  TableReader reader;
  char NAME[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  return io::run_program(rt, [&] {
    io::UnitTable& u = rt.units;
    u.open(kControlUnit, program.control_file, io::OpenRule::existing);
    u.open(kScratchUnit, "TMP", io::OpenRule::existing_or_new, io::UnitKind::memory);
    io::read_text_field(u, kControlUnit, NAME, false);
    u.open(kResultUnit, file_name(NAME, program.extension), io::OpenRule::new_file);
    program.read_parameters(rt);
    while (io::read_text_field(u, kControlUnit, NAME, true) == 0) {
      std::string table = file_name(NAME, kTableExtension);
      io::write_text_item(u, rt.console, io::kConsole, table);
      u.open(kTableUnit, table, io::OpenRule::existing);
      reader.read_file(rt, program.block_step);
    }
    for (int unit : program.closes) u.close(unit);
    stop(rt.console);
  });
}

}  // namespace tables
