#pragma once
// The blocks behind a result file's sites: a site's block found in the table files of
// the run's control file by its header, with what the program computes for it under the
// run's parameters or another value of the second one (PER or BALL).
#include <memory>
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
  SiteBlocks(io::Platform& platform, const std::string& control, const std::optional<std::string>& tables,
             const tables::Description* program = nullptr);

  const tables::Description& program() const noexcept { return *control_.question.program; }
  // The run's value of the second parameter (PER or BALL).
  float parameter() const noexcept { return control_.question.parameters[1]; }
  const std::string& control() const noexcept { return path_; }

  // The first block of the run whose header is (AF, AL), computed with `parameter` in
  // place of the run's; fails when the table files hold none, or the reader or the
  // computation fails as in the program.
  SiteBlock find(float AF, float AL, std::optional<float> parameter) const;

 private:
  io::Platform& platform_;
  std::string path_;
  ControlFile control_;
};

}  // namespace plot::serve
