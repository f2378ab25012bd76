#include "serve/site_blocks.h"

#include <cstdio>

#include "io/record_layout.h"
#include "plot/path_parts.h"
#include "tools/failure.h"

namespace plot::serve {

SiteBlocks::SiteBlocks(io::Platform& platform, const std::string& control, const std::optional<std::string>& tables,
                       const tables::Description* program)
    : platform_(platform), path_(control), control_(read_control_file(platform, control, program)) {
  if (!tables) return;
  const std::string dir = tables->empty() || tables->back() == '/' ? *tables : *tables + "/";
  for (std::string& t : control_.tables) t = dir + base_name(t);
}

SiteBlock SiteBlocks::find(float AF, float AL, std::optional<float> parameter) const {
  CurveQuestion q = control_.question;
  if (parameter) q.parameters[1] = *parameter;
  SiteBlock s;
  s.curves = make_curves(q);
  const BlockChoice choice{0, true, AF, AL};
  std::optional<tools::Failure> other;  // a failure other than a file without the block
  for (const std::string& table : control_.tables) {
    try {
      s.block = read_curve_block(platform_, table, choice, *s.curves, control_.tables);
    } catch (const tools::Failure& f) {
      if (!other && f.what.rfind("no block has the header", 0) != 0) other = f;
      continue;
    }
    s.table = table;
    if (!s.block.result.empty()) io::format_record(q.program->result_layout(), s.block.result, s.record);
    return s;
  }
  if (other) throw *other;
  char what[128];
  std::snprintf(what, sizeof what, "no table file of the run has a block with the header AF %.4f, AL %.4f",
                static_cast<double>(AF), static_cast<double>(AL));
  tools::fail(path_, what);
}

}  // namespace plot::serve
