// The names gst-batch takes from a control file (the result file's, the table files'
// it links into a run directory and hashes) against the programs' own reading of the
// file through the record layer. The first byte picks the program, the rest is the
// control file. The result file's name must be the one the program opens, and the table
// files' names exactly those the program opens, without names with a '/', once each in
// the order of their first opening.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "batch/control_names.h"
#include "fuzz_support.h"
#include "io/file_name.h"
#include "io/text_field.h"
#include "tables/frame.h"
#include "tables/parameters.h"
#include "io/platform.h"
#include "tools/line_tracked_run.h"
#include "tools/programs.h"

namespace {

// What the program reads of its control file before it opens each file: the result
// file's name, then the table files' names, as it opens them.
struct Opened {
  std::string result;
  std::vector<std::string> tables;
};

Opened program_reading(const tables::Description& d) {
  Opened o;
  try {
    tools::run_line_tracked(io::platform(), d.control_file, "scratch", [&](io::Runtime& rt, const tools::LineTrackingPlatform&) {
      io::UnitTable& u = rt.units;
      u.open(tables::kControlUnit, d.control_file, io::OpenRule::existing);
      char NAME[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
      io::read_text_field(u, tables::kControlUnit, NAME, false);
      o.result = io::trim_file_name(tables::file_name(NAME, d.extension));
      tables::Parameters parameters{};
      tables::read_parameters(u, d, parameters);
      while (io::read_text_field(u, tables::kControlUnit, NAME, true) == 0)
        o.tables.push_back(io::trim_file_name(tables::file_name(NAME, tables::kTableExtension)));
    });
  } catch (const tools::RunFailure&) {
    // The program stops here; what it opened until then counts.
  }
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const tables::Description& d = *tools::programs()[data[0] % tools::programs().size()];
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  fuzz::InWorkDir here;
  fuzz::write_file(d.control_file, text);
  const Opened opened = program_reading(d);

  if (!opened.result.empty())
    fuzz::require(batch::result_name(text, d.extension) == opened.result, "the result file is the one the program opens");
  std::vector<std::string> expected;
  std::unordered_set<std::string> seen;
  for (const std::string& t : opened.tables)
    if (t.find('/') == std::string::npos && seen.insert(t).second) expected.push_back(t);
  fuzz::require(batch::table_names(d, text) == expected, "the table files are those the program opens");
  return 0;
}
