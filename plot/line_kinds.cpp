/*
 * Turns a control file's run, or the record beside a result file, into one LineKinds entry for
 * each result line, then holds the result file against it. line_kinds_of picks the source and lets
 * from_run or from_record fill the table; check_result then reads the result file once, so a table
 * that reaches the caller has passed the comparison. Entry k - 1 belongs to line k, which is why
 * the order of the entries matters throughout. The functions at the end condense a finished table
 * into title text and counts.
 */
#include "plot/line_kinds.h"

#include <algorithm>
#include <cstdio>

#include "io/platform.h"
#include "plot/curve_block.h"
#include "plot/curves.h"
#include "plot/path_parts.h"
#include "results/result_file.h"
#include "tools/failure.h"
#include "tools/file_bytes.h"
#include "tools/line_origins.h"

namespace plot {
namespace {

// The kinds of a control file's run: the run read once, each line's kinds and
// parameters, and the blocks that write none.
LineKinds from_run(io::Platform& platform, const KindsSource& s) {
  const ControlFile c = control_run(platform, *s.control, s.tables, s.program);
  LineKinds k;
  k.program = c.question.program;
  k.source = *s.control;
  const std::unique_ptr<Curves> curves = make_curves(c.question);
  auto run = std::make_shared<const RunLines>(platform, c.tables, *curves);
  k.lines.reserve(run->lines().size());
  // A run has one set of parameters, so each line gets the same copy; only a record can give lines
  // that differ.
  for (const RunLines::Line& l : run->lines()) k.lines.push_back({l.AF, l.AL, c.question.parameters, l.kinds});
  for (const RunLines::Line& l : run->unwritten()) k.unwritten.push_back({l.AF, l.AL});
  k.run_known = true;
  k.run_parameters = c.question.parameters;
  // Moved last, because the loops above still read through `run`.
  k.run = std::move(run);
  return k;
}

// The kinds a record of line origins gives; a fault in it fails with its row.
LineKinds from_record(io::Platform& platform, const std::string& path) {
  const std::optional<std::string> text = tools::read_file(platform, path);
  if (!text) tools::fail(path, "cannot read the record of the result file's lines");
  const tools::LineOriginsRead r = tools::read_line_origins(*text);
  // Row 0 means the record was read without a fault.
  if (r.fault_row != 0) tools::fail(path, static_cast<long>(r.fault_row), r.fault);
  LineKinds k;
  k.program = r.program;
  k.source = path;
  k.lines.reserve(r.lines.size());
  for (const tools::LineOrigin& o : r.lines) {
    LineKinds::Line l{o.AF, o.AL, o.parameters, {}};
    // Columns the program does not have keep the value-initialised kind.
    std::copy(o.kinds.begin(), o.kinds.end(), l.kinds.begin());  // the reader checked their count
    k.lines.push_back(l);
  }
  return k;
}

// "line 3 is for AF 46.4750, AL 6.1250, but ..." of a result line that does not agree.
[[noreturn]] void disagrees(const std::string& result_file, long number, const results::ResultLine& line, const LineKinds::Line& l,
                            const std::string& source) {
  char what[256];
  std::snprintf(what, sizeof what, "the line is for AF %.4f, AL %.4f, but line %ld of the run of %s is for AF %.4f, AL %.4f", static_cast<double>(line.value[0]),
                static_cast<double>(line.value[1]), number, base_name(source).c_str(), static_cast<double>(l.AF), static_cast<double>(l.AL));
  tools::fail(result_file, number, std::string(what) + ": the result is not of this run");
}

// Reads the result file and checks it line by line against the kinds.
void check_result(const std::string& result_file, const LineKinds& k) {
  long lines = 0;
  // Headers are compared while the file is being read, so a header that disagrees is reported
  // before a wrong program or a wrong count of lines.
  const tables::Description& program = results::read_result_file(result_file, [&](const results::ResultLine& line, long number) {
    lines = number;
    // Surplus lines have no entry to compare with; they are let through here and fail on the count
    // after the read.
    if (static_cast<std::size_t>(number) > k.lines.size()) return;
    if (!agrees(k.lines[static_cast<std::size_t>(number) - 1], line)) disagrees(result_file, number, line, k.lines[static_cast<std::size_t>(number) - 1], k.source);
  });
  // Descriptions are compared by address: each program is expected to have a single Description
  // object.
  if (&program != k.program)
    tools::fail(result_file, std::string("a result file of ") + program.name + ", but " + base_name(k.source) + " is of " + k.program->name);
  if (static_cast<std::size_t>(lines) != k.lines.size())
    tools::fail(result_file, std::to_string(lines) + (lines == 1 ? " line" : " lines") + ", but the run of " + base_name(k.source) + " writes " +
                                 std::to_string(k.lines.size()) + ": the result is not of this run");
}

}  // namespace

ControlFile control_run(io::Platform& platform, const std::string& control, const std::optional<std::string>& tables,
                        const tables::Description* program) {
  ControlFile c = read_control_file(platform, control, program);
  if (!tables) return c;
  // The slash is added only where needed: "data" and "data/" both give "data/". An empty `tables`
  // stays empty, which leaves the bare file name.
  const std::string dir = tables->empty() || tables->back() == '/' ? *tables : *tables + "/";
  for (std::string& t : c.tables) t = dir + base_name(t);
  return c;
}

bool LineKinds::same_parameters() const {
  // Without lines the loop body never runs, so front() is not reached and the answer is true.
  for (const Line& l : lines)
    if (l.parameters != lines.front().parameters) return false;
  return true;
}

std::string line_origins_path(const std::string& result_file) {
  const std::string base = base_name(result_file);
  // The dot is sought in the base name alone, so one in a directory's name is not taken for an
  // extension. "out/run.res" keeps "out/run", while a name with no dot, or only a leading one, is
  // kept whole before the extension is added.
  const std::size_t dot = base.rfind('.');
  const std::string dir = result_file.substr(0, result_file.size() - base.size());
  return dir + (dot == std::string::npos || dot == 0 ? base : base.substr(0, dot)) + tools::kLineOriginsExtension;
}

std::optional<LineKinds> line_kinds_of(io::Platform& platform, const std::string& result_file, const KindsSource& source) {
  std::optional<LineKinds> k;
  // A control file takes precedence: the record is then not even looked for.
  if (source.control) {
    k = from_run(platform, source);
  } else if (const std::string record = line_origins_path(result_file); platform.exists(record)) {
    k = from_record(platform, record);
  } else {
    // No source is no error: the caller gets nothing and the result file is not read here.
    return std::nullopt;
  }
  check_result(result_file, *k);
  return k;
}

std::string parameter_value(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
  return buf;
}

std::string parameters_text(const LineKinds& k) {
  std::string text;
  if (k.lines.empty()) return text;
  for (std::size_t i = 0; i < k.program->parameter_names.size(); ++i) {
    float lo = 0.0f, hi = 0.0f;
    for (std::size_t j = 0; j < k.lines.size(); ++j) {
      const float p = k.lines[j].parameters[i];
      // The first line sets both bounds; starting from the zeros would put a false 0 into the
      // range.
      lo = j == 0 ? p : std::min(lo, p);
      hi = j == 0 ? p : std::max(hi, p);
    }
    if (!text.empty()) text += ", ";
    text += k.program->parameter_names[i];
    // With PER 10 on one line and 475 on another this gives "PER differs between lines: 10 to
    // 475"; equal values give just "PER 50".
    text += lo == hi ? ' ' + parameter_value(lo) : " differs between lines: " + parameter_value(lo) + " to " + parameter_value(hi);
  }
  return text;
}

std::size_t lower_bounds(const LineKinds& k, std::size_t column) {
  return static_cast<std::size_t>(std::count_if(k.lines.begin(), k.lines.end(), [&](const LineKinds::Line& l) {
    // AF and AL have no stored kind, so columns 0 and 1 count as none; testing first also keeps
    // the unsigned column - 2 from wrapping round.
    return column >= 2 && l.kinds[column - 2] == tables::ValueKind::lower_bound;
  }));
}

bool agrees(const LineKinds::Line& l, const results::ResultLine& line) {
  // A field of asterisks is replaced by the block's own value, so it agrees by itself and only the
  // readable field decides.
  return header_near(l.AF, l.AL, line.stars[0] ? l.AF : line.value[0], line.stars[1] ? l.AL : line.value[1]);
}

}  // namespace plot
