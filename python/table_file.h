#pragma once
// A table file read whole by the programs' own reader and kept in columns: one entry per
// completed block and one per row of those blocks, in file order.
#include <cstdint>
#include <string>
#include <vector>

#include "tables/block.h"

namespace gstpy {

struct Table {
  std::string path;
  std::string title;  // line 1, up to its first CR or LF
  float GMIN = 0.0f, DI = 0.0f;
  // Per block.
  std::vector<float> AF, AL;
  std::vector<std::int64_t> first_row;  // index of the block's row 1 in the row columns
  std::vector<std::int64_t> rows;       // N
  std::vector<std::int64_t> line;       // the file's line that completed the block
  // Per row.
  std::vector<float> GI, NONC, CUMG;
};

// Reads the table file into `t` as a program reads it when it is the run's first table
// file: the blocks the program computes, with the values it computes them from. Throws
// a tools::RunFailure with the program's report where the program would stop on the file; `t`
// then holds the blocks completed before.
void read_table(const std::string& path, Table& t);

}  // namespace gstpy
