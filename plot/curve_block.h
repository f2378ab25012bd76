#pragma once
// One block of a table file, read with the programs' own reader, with what a program
// computes for it: the reader and the computation run on every block as in the program,
// so a file it rejects is rejected here with the same error.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "tables/description.h"
#include "tables/table_reader.h"
#include "tools/failure.h"

namespace io {
class Platform;
}

namespace plot {

class Curves;

// The program whose question a plot shows, and the parameters of its run in the order
// its control file gives them.
struct CurveQuestion {
  const tables::Description* program = nullptr;
  tables::Parameters parameters{};
};

// The block wanted: by its number (from 1) in the file, or the first one whose header is
// within 0.00005 of (AF, AL), half a unit of the result files' last decimal.
struct BlockChoice {
  int number = 0;
  bool by_position = false;
  float AF = 0.0f, AL = 0.0f;
};

// Whether a block's header (AF, AL) is within 0.00005 of (af, al) in both values.
bool header_near(float AF, float AL, float af, float al);

struct CurveBlock {
  int number = 0;
  float AF = 0.0f, AL = 0.0f, GMIN = 0.0f, DI = 0.0f;
  std::vector<float> CUMG, GI;
  // The values of the result line the program writes for the block, in its layout's
  // order; empty when it writes none.
  std::vector<float> result;

  // The values of the block that the table file leaves unset, so that a run takes them
  // from the table file before it: of GMIN, DI, AF, AL, CUMG and GI, those the program
  // uses, in that order.
  std::vector<std::string> carried;
  // Whether the block was read by following the run of a control file up to the table
  // file, as the program reads it; and then the table file the run reads before it
  // (empty for the first, whose values are those a run starts with, 0).
  bool followed = false;
  std::string carried_from;
};

// Reads the table file and returns the chosen block with the program's results. `run`:
// the table files a control file names; when the table file is among them, the run is
// followed from the first up to the table file's first place, so that what a run
// carries from one table file to the next is as in the program. The files are read
// through `platform`; without it, through the calling thread's.
CurveBlock read_curve_block(io::Platform& platform, const std::string& table, const BlockChoice& choice, const Curves& curves,
                            const std::vector<std::string>& run);
CurveBlock read_curve_block(const std::string& table, const BlockChoice& choice, const Curves& curves,
                            const std::vector<std::string>& run = {});

// The blocks of a run for which its program writes a result line, in the order of the
// lines, found by reading the run once as the program does: line k of the result file
// is written by lines()[k - 1], whatever the headers. The reader's state at the start
// of each table file is kept, so a line's block is read again from its own file alone.
class RunLines {
 public:
  struct Line {
    std::size_t file;  // its table file's place in the run
    int block;         // its number (from 1) in that file
    float AF, AL;      // its header as the run reads it
    // What each value after AF and AL is, in the program's column order (the rest value).
    std::array<tables::ValueKind, tables::kMaxColumns - 2> kinds;
  };

  // Reads the run's table files through `platform`, computing every block with
  // `curves` (the run's own question). A failure that ends the run early is kept: the
  // lines before it are those the program wrote.
  RunLines(io::Platform& platform, const std::vector<std::string>& run, const Curves& curves);

  const std::vector<std::string>& run() const noexcept { return run_; }
  const std::vector<Line>& lines() const noexcept { return lines_; }
  // The blocks for which the program writes no line, in the order of the run.
  const std::vector<Line>& unwritten() const noexcept { return unwritten_; }
  // Whether a failure ended the run before its last block.
  bool ended_early() const noexcept { return end_.has_value(); }
  // The block of line k (from 1) computed by `curves`, as read_curve_block gives it
  // when it follows the run; fails when the run writes fewer lines, with the failure
  // that ended it if one did.
  CurveBlock block(io::Platform& platform, std::size_t k, const Curves& curves) const;

 private:
  std::vector<std::string> run_;
  std::vector<Line> lines_, unwritten_;
  std::vector<tables::TableReader> starts_;  // the reader as each table file begins
  std::optional<tools::Failure> end_;
};

// A control file read as its program reads it: the question and parameters, and the
// table files it names, as the program opens them, beside the control file. The program
// is `program` where given (a control file under any name), else told by the file's
// name, its control file's (case ignored).
struct ControlFile {
  CurveQuestion question;
  std::vector<std::string> tables;
};
ControlFile read_control_file(io::Platform& platform, const std::string& path, const tables::Description* program = nullptr);
ControlFile read_control_file(const std::string& path, const tables::Description* program = nullptr);

}  // namespace plot
