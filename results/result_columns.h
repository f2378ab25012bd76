#pragma once
// A result file of either program read into columns, with the result-file reader's own
// line checks; a large file's lines are read by several threads, each its own share.
#include <array>
#include <cstdint>
#include <string>

#include "results/column_memory.h"
#include "tables/description.h"

namespace results {

struct ResultColumns {
  const tables::Description* program = nullptr;  // whose result file it is
  int count = 0;                                 // columns: the program's
  std::array<Column<float>, tables::kMaxColumns> value;          // NaN in a field of asterisks
  std::array<Column<std::uint8_t>, tables::kMaxColumns> stars;   // 1 for a field of asterisks
  std::array<Column<std::uint8_t>, tables::kMaxColumns> marker;  // 1 for the program's marker; marked columns only
  std::array<Column<std::uint8_t>, tables::kMaxColumns> missing;  // stars or marker: the entry holds no value
};

// How a file is cut among threads (results/reading_threads.h): a piece for so many lines,
// at most so many pieces (0: one for each of the hardware's threads, at most 8).
struct Cut {
  std::size_t lines_per_piece = 100000;
  std::size_t most_pieces = 0;
};

// Reads the whole file, its lines parsed by several threads for a large file. A file
// the reader rejects throws a tools::RunFailure with the file, line and message.
ResultColumns read_result_columns(const std::string& path, const Cut& cut = {});

}  // namespace results
