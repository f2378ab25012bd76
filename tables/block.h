#pragma once
// A completed block of a table file, as the reader hands it to a program's block step.
#include <span>

namespace tables {

struct Block {
  float AF;                     // header values
  float AL;
  int N;                        // rows in the block, at least 1
  float GMIN;                   // start of the class axis of the table file
  float DI;                     // class width of the table file
  std::span<const float> CUMG;  // cumulative counts of rows 1..N (CUMG[0] is row 1)
  std::span<const float> GI;    // class values of rows 1..N
  std::span<const float> NONC = {};  // class counts of rows 1..N as the end rule saw them
};

}  // namespace tables
