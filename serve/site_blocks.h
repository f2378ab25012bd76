#pragma once
// The blocks behind a result file's lines: line k's block is the k-th block of the run
// of the control file for which the program writes a line, with what the program
// computes for it under the run's parameters or another value of the second one (PER
// or BALL). The run is read once, at the first block asked for; each block after is
// read from its own table file alone, whichever file of the run it is in.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "io/platform.h"
#include "plot/curve_block.h"
#include "plot/curves.h"

namespace plot::serve {

struct SiteBlock {
  std::string table;     // the table file that holds it
  CurveBlock block;
  std::string record;    // the result line the program writes for it, as it writes it; empty: none
  std::unique_ptr<Curves> curves;
};

class SiteBlocks {
 public:
  // Reads the control file as its program does; `tables`: the directory of the table
  // files it names, instead of the control file's. Every file is read through
  // `platform`, whatever thread asks for a block.
  // `run`: the run of the control file already read (plot/line_kinds.h), if it was.
  SiteBlocks(io::Platform& platform, const std::string& control, const std::optional<std::string>& tables,
             const tables::Description* program = nullptr, std::shared_ptr<const RunLines> run = nullptr);

  const tables::Description& program() const noexcept { return *control_.question.program; }
  // The run's value of the second parameter (PER or BALL).
  float parameter() const noexcept { return control_.question.parameters[1]; }
  const std::string& control() const noexcept { return path_; }

  // The block that writes result line `line` (from 1), whose header the line gives as
  // (AF, AL), computed with `parameter` in place of the run's; fails when the run writes
  // no such line, or one of another header (the result is not of this run), or the
  // reader or the computation fails as in the program. Safe from any thread.
  SiteBlock find(long line, float AF, float AL, std::optional<float> parameter) const;

 private:
  const RunLines& lines() const;

  io::Platform& platform_;
  std::string path_;
  ControlFile control_;
  mutable std::once_flag indexed_;
  mutable std::shared_ptr<const RunLines> lines_;
};

}  // namespace plot::serve
