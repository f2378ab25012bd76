/*
 * Recomputes the block behind one line of a result file. The constructor sets up the control
 * file's question and keeps a run already read, if given; otherwise the first find reads it
 * through lines, and later calls share it. find checks the caller's header against the run's
 * before it computes that block with curves of its own.
 */
#include "serve/site_blocks.h"

#include <cassert>
#include <cstdio>

#include "io/record_layout.h"
#include "plot/line_kinds.h"
#include "plot/path_parts.h"
#include "tools/failure.h"

namespace plot::serve {

SiteBlocks::SiteBlocks(io::Platform& platform, const std::string& control, const std::optional<std::string>& tables,
                       const tables::Description* program, std::shared_ptr<const RunLines> run)
    : platform_(platform), path_(control), control_(control_run(platform, control, tables, program)), lines_(std::move(run)) {}

const RunLines& SiteBlocks::lines() const {
  // Threads arriving together wait for one reading; if it throws, the flag stays unset and the
  // next call tries again.
  std::call_once(indexed_, [this] {
    if (!lines_) lines_ = std::make_shared<const RunLines>(platform_, control_.tables, *make_curves(control_.question));
  });
  return *lines_;
}

SiteBlock SiteBlocks::find(long line, float AF, float AL, std::optional<float> parameter) const {
  assert(line >= 1 && "result lines count from 1");
  const RunLines& run = lines();
  const auto k = static_cast<std::size_t>(line);
  // A line past the run's last has no header to compare and goes straight to run.block.
  if (k <= run.lines().size()) {
    const RunLines::Line& l = run.lines()[k - 1];
    if (!header_near(l.AF, l.AL, AF, AL)) {
      char what[256];
      std::snprintf(what, sizeof what, "line %ld of the result is for AF %.4f, AL %.4f, but the run's line %ld is written by block %d of %s, AF %.4f, AL %.4f: the result is not of this run",
                    line, static_cast<double>(AF), static_cast<double>(AL), line, l.block, base_name(run.run()[l.file]).c_str(),
                    static_cast<double>(l.AF), static_cast<double>(l.AL));
      tools::fail(path_, what);
    }
  }
  // A copy, so that another parameter value stays out of control_, which all calls share.
  CurveQuestion q = control_.question;
  if (parameter) q.parameters[1] = *parameter;
  SiteBlock s;
  s.curves = make_curves(q);
  s.block = run.block(platform_, k, *s.curves);
  s.table = run.run()[run.lines()[k - 1].file];
  if (!s.block.result.empty()) io::format_record(q.program->result_layout(), s.block.result, s.record);
  return s;
}

}  // namespace plot::serve
