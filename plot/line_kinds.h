#pragma once
// What each line of a result file is, known from outside the file: the parameters it was
// computed for and what each of its values is (a value, the marker, a lower bound). It
// comes from the run of a control file, read once as the program reads it (line k is
// written by the k-th block that gives a line), or from the record of a gathered file's
// line origins beside the result file (tools/line_origins.h). Either way the result file
// must agree with it line by line: as many lines, each with its block's header.
#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "results/result_line.h"
#include "tables/description.h"
#include "tables/value_kind.h"

namespace io {
class Platform;
}

namespace plot {

class RunLines;
struct ControlFile;

struct LineKinds {
  const tables::Description* program = nullptr;
  std::string source;  // the control file or the record, as named
  struct Line {
    float AF = 0.0f, AL = 0.0f;  // the header of the block that wrote it
    tables::Parameters parameters{};
    std::array<tables::ValueKind, tables::kMaxColumns - 2> kinds{};  // of the columns after AF and AL, in order
  };
  std::vector<Line> lines;
  // The headers of the blocks that write no line, when a run tells them (a record does
  // not): FANLIR's blocks whose T lies beyond every class.
  std::vector<std::array<float, 2>> unwritten;
  bool run_known = false;  // `unwritten` is the run's
  tables::Parameters run_parameters{};  // the run's, when run_known
  // The run read for a control file, for whoever needs its blocks again (serve).
  std::shared_ptr<const RunLines> run;

  // The kind of value `column` (0: AF) of line k (from 1).
  tables::ValueKind kind(std::size_t k, std::size_t column) const {
    return column < 2 ? tables::ValueKind::value : lines[k - 1].kinds[column - 2];
  }
  // Whether every line has the same parameters.
  bool same_parameters() const;
};

// Where a LineKinds comes from: a control file (its program told as read_control_file
// tells it, its table files in `tables` where given), else the result file's record.
struct KindsSource {
  std::optional<std::string> control, tables;
  const tables::Description* program = nullptr;
};

// The control file as read_control_file reads it, its table files looked for in `tables`
// where given instead of beside it.
ControlFile control_run(io::Platform& platform, const std::string& control, const std::optional<std::string>& tables,
                        const tables::Description* program);

// The kinds of the result file's lines: from the control file where one is given, else
// from the record beside the result file (its name with ".lines" for its extension)
// where there is one, else none. Fails in one line where the source cannot be read or
// the result file does not agree with it: another program, a count of lines or a line's
// AF or AL that differs from its block's header.
std::optional<LineKinds> line_kinds_of(io::Platform& platform, const std::string& result_file, const KindsSource& source);

// The record beside a result file: its name with ".lines" for the extension.
std::string line_origins_path(const std::string& result_file);

// The parameters as a title says them: "TMAX 100, PER 50"; where the lines differ in one,
// "PER differs between lines: 10 to 475".
std::string parameters_text(const LineKinds& k);
// One parameter value as the tools write it (%g).
std::string parameter_value(float v);

// How many of the lines' values in `column` (0: AF) are lower bounds.
std::size_t lower_bounds(const LineKinds& k, std::size_t column);

// Whether the result line agrees with line `number` of the kinds: its AF and AL
// (unless asterisks) within half the last decimal of its block's header.
bool agrees(const LineKinds::Line& l, const results::ResultLine& line);

}  // namespace plot
