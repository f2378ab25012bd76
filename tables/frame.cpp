#include "tables/frame.h"

#include <string>

#include "io/formatted_write.h"
#include "io/free_format_writer.h"
#include "io/file_name.h"
#include "io/platform.h"
#include "io/text_field.h"
#include "tables/parameters.h"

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

namespace {

// The first steps of a run: opens the control file and the scratch file and reads
// line 1's name field.
void open_control(io::UnitTable& u, const Description& d, char (&NAME)[8]) {
  u.open(kControlUnit, d.control_file, io::OpenRule::existing);
  u.open(kScratchUnit, kScratchFile, io::OpenRule::existing_or_new, io::UnitKind::memory);
  io::read_text_field(u, kControlUnit, NAME, false);
}

// Reads the next table file's name field from the control file; false at its end.
bool next_table(io::UnitTable& u, char (&NAME)[8]) { return io::read_text_field(u, kControlUnit, NAME, true) == 0; }

}  // namespace

Parameters read_control(io::UnitTable& u, const Description& d, const std::function<void(const std::string&)>& table) {
  char NAME[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  open_control(u, d, NAME);
  Parameters parameters{};
  read_parameters(u, d, parameters);
  while (next_table(u, NAME)) table(io::trim_file_name(file_name(NAME, kTableExtension)));
  return parameters;
}

Parameters read_control_parameters(io::UnitTable& u, const Description& d) {
  char NAME[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  open_control(u, d, NAME);
  Parameters parameters{};
  read_parameters(u, d, parameters);
  return parameters;
}

void run_steps(io::Runtime& rt, const Description& d, const BlockWatch* watch) {
  TableReader reader;
  char NAME[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  io::UnitTable& u = rt.units;
  open_control(u, d, NAME);
  u.open(kResultUnit, file_name(NAME, d.extension), io::OpenRule::new_file);
  Parameters parameters{};
  read_parameters(u, d, parameters);
  // Each completed block: the program's computation, then its line, if it has one.
  const io::RecordLayout& layout = d.result_layout();
  std::string watched_table;  // with a watch: the open table file's name, and its blocks so far
  int watched_blocks = 0;
  const BlockStep write_line = [&](io::Runtime& r, const Block& b) {
    float values[kMaxColumns];
    ValueKind kinds[kMaxColumns];
    const bool written = d.compute(b, parameters, values, watch ? kinds : nullptr);
    const std::span<const float> line(values, d.columns.size());
    if (written) io::write_formatted(r.units, kResultUnit, layout, line);
    if (watch)
      (*watch)({b, watched_table, ++watched_blocks, line, std::span<const ValueKind>(kinds, d.columns.size()), written});
  };
  while (next_table(u, NAME)) {
    std::string table = file_name(NAME, kTableExtension);
    io::write_text_item(u, rt.console, io::kConsole, table);
    u.open(kTableUnit, table, io::OpenRule::existing);
    if (watch) watched_table = io::trim_file_name(table), watched_blocks = 0;
    reader.read_file(rt, write_line);
  }
  for (const int unit : d.closes) u.close(unit);
  stop(rt.console);
}

int run_frame(const Description& d) {
  io::prepare_process();
  io::Runtime rt;
  return io::run_program(rt, [&] { run_steps(rt, d); });
}

}  // namespace tables
