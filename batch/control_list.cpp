/*
 * Reads a list of control files and checks each name as it goes. The first bad name ends the whole
 * read, so a caller gets a fully checked list or none.
 */
#include "batch/control_list.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "batch/field_escape.h"
#include "tools/failure.h"
#include "tools/file_bytes.h"
#include "tools/lines.h"

namespace batch {

std::vector<std::string> read_control_list(const std::string& list) {
  std::optional<std::string> text = tools::read_file(list);
  if (!text) tools::fail(list, "cannot read the list of control files");
  std::vector<std::string> controls;
  tools::Lines lines(*text);
  for (std::string_view line; lines.next(line);) {
    if (line.empty()) continue;
    std::string name(line);
    std::error_code ec;
    // The error_code form does not throw, so a name that cannot be examined is reported like a
    // missing one, with its line in the list.
    if (!std::filesystem::is_regular_file(name, ec))
      tools::fail(list, static_cast<long>(lines.number()), "no such control file " + escape_field(name));
    controls.push_back(std::move(name));
  }
  return controls;
}

}  // namespace batch
