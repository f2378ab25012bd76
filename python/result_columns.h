#pragma once
// A result file of either program read into columns with gst-plot's own line checks.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "plot/result_line.h"

namespace gstpy {

struct ResultColumns {
  plot::ResultKind kind = plot::ResultKind::levels;
  int count = 0;                                    // columns: 5 (levels) or 3 (periods)
  std::array<std::vector<float>, 5> value;          // NaN in a field of asterisks
  std::array<std::vector<std::uint8_t>, 5> stars;   // 1 for a field of asterisks
  std::array<std::vector<std::uint8_t>, 5> marker;  // 1 for DREVOK's marker 1.0 in B, BL or BR
};

// Reads the whole file, its lines parsed by several threads for a large file. A file
// gst-plot rejects throws a tools::RunFailure with gst-plot's file, line and message.
ResultColumns read_result_columns(const std::string& path);

}  // namespace gstpy
