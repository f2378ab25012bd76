#include "batch/control_names.h"

#include <unordered_set>

#include "batch/memory_platform.h"
#include "io/file_name.h"
#include "io/run_error.h"
#include "tables/frame.h"

namespace batch {
namespace {

// The file name the programs build from one control-file line: its 8-character name
// field followed by the extension.
std::string name_from_line(std::string_view line, std::string_view extension) {
  std::string_view data = line.substr(0, line.find_first_of("\r\n"));
  std::string field(data.substr(0, 8));
  field.resize(8, ' ');
  return io::trim_file_name(field + std::string(extension));
}

}  // namespace

std::string result_name(std::string_view control_text, std::string_view extension) {
  return name_from_line(control_text, extension);
}

std::vector<std::string> table_names(const tables::Description& program, std::string_view control_text) {
  std::vector<std::string> names;
  std::unordered_set<std::string> seen;  // a control file may name 100 000 tables
  MemoryPlatform memory;
  memory.hold(program.control_file, std::string(control_text));
  io::UnitTable units(memory);
  try {
    tables::read_control(units, program, [&](const std::string& name) {
      if (name.find('/') == std::string::npos && seen.insert(name).second) names.push_back(name);
    });
  } catch (const io::RunError&) {
    // The run stops here too: the tables named so far are all it opens.
  } catch (const io::ArithFault&) {
  }
  return names;
}

}  // namespace batch
