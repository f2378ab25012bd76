#include "batch/control_names.h"

#include <unordered_set>

#include "io/file_name.h"
#include "tables/frame.h"
#include "tools/lines.h"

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

std::vector<std::string> table_names(std::string_view control_text) {
  std::vector<std::string> names;
  std::unordered_set<std::string> seen;  // a control file may name 100 000 tables
  tools::Lines lines(control_text);
  std::string_view line;
  lines.next(line);  // the result file's
  while (lines.next(line)) {
    std::string name = name_from_line(line, tables::kTableExtension);
    if (name.find('/') == std::string::npos && seen.insert(name).second) names.push_back(std::move(name));
  }
  return names;
}

}  // namespace batch
