#pragma once
// The table file reader: the preamble, then blocks of data rows up to the end rule,
// each line re-read through the scratch unit.
#include <functional>
#include <vector>

#include "io/termination.h"
#include "tables/block.h"

namespace tables {

using BlockStep = std::function<void(io::Runtime&, const Block&)>;

// Units the reader uses.
inline constexpr int kTableUnit = 3;
inline constexpr int kScratchUnit = 4;

class TableReader {
 public:
  // Reads the table file connected to unit 3 from its current position and runs the
  // step for every completed block, until an end of file or a short header line.
  void read_file(io::Runtime& rt, const BlockStep& step);
  // The start of the class axis and the class width, from the file read last.
  float gmin() const noexcept { return GMIN; }
  float di() const noexcept { return DI; }

  // Sets every value the reader keeps from one table file to the next, and the first
  // `rows` rows of its tables, to v, as an earlier file could have left them: a tool
  // that reads a file from two such states sees which of its values come from before.
  void keep_values(float v, int rows);

 private:
  // Reads rows of one block; true when the block was completed and handed over,
  // false at end of file or a short header line (the file's last exits).
  bool read_block(io::Runtime& rt, const BlockStep& step);
  // Grows the row tables to hold `rows` rows, more than they hold; 6700 when memory
  // runs out.
  void make_room(io::UnitTable& u, int rows);

  // Values persist for the whole run: from row to row, block to block and file to file.
  float SML = 0.0f;
  float GMIN = 0.0f, DI = 0.0f;
  float AF = 0.0f, AL = 0.0f;
  int N = 0;
  float NONC = 0.0f, X1 = 0.0f, X2 = 0.0f, X3 = 0.0f;
  std::vector<float> CUMG, GI;  // grow to the longest block; entries beyond N are kept
  std::vector<float> COUNT;     // NONC as each row of the block left it
};

}  // namespace tables
