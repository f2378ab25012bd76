#pragma once
// Both programs' computations over blocks laid out in columns: the values the program
// stores for each block, and which of them are no result at all.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace gstpy {

// Blocks as read_table lays them out, seen through spans (of a Table or of arrays).
struct Blocks {
  float GMIN = 0.0f, DI = 0.0f;
  std::span<const float> AF, AL;
  std::span<const std::int64_t> first_row, rows;
  std::span<const float> GI, CUMG;
  std::string file;                     // named by a fault; empty for arrays
  std::span<const std::int64_t> line;  // per block, for a fault; may be empty
};

// DREVOK's values per block, and per value its kind (a tables::ValueKind: a crossing,
// the marker 1.0, a lower bound). For several values of PER, B, BL, BR and their kinds
// hold one row per block of one entry per value.
struct LevelColumns {
  std::vector<float> AF, AL, B, BL, BR;
  std::vector<std::uint8_t> B_kind, BL_kind, BR_kind;
};

// FANLIR's values per block; T is NaN and its kind not_written for a block that gives no
// line (value for the others). For several values of BALL, T and its kind hold one row
// per block of one entry per value.
struct PeriodColumns {
  std::vector<float> AF, AL, T;
  std::vector<std::uint8_t> T_kind;
};

// BPER for every block and every value of PER, each block's values at once while its rows
// are at hand (BPER_many). Precondition: the spans describe valid blocks (see
// blocks_problem). An arithmetic fault throws a tools::RunFailure naming the file and the
// line of the first block that faults for any of the values.
LevelColumns return_levels(const Blocks& b, float TMAX, std::span<const float> PER);
// return_period for every block and every value of BALL, as return_levels.
PeriodColumns return_periods(const Blocks& b, float TMAX, std::span<const float> BALL);

// Why the spans describe no valid blocks (lengths that differ, a block without rows or
// beyond the rows, a value no table file can give: NaN or infinite); empty when they are
// valid, as every table read_table reads is.
std::string blocks_problem(const Blocks& b);
// Why the counts of rows are no blocks' (below 1, or beyond a block's int); empty when
// none is.
std::string rows_problem(std::span<const std::int64_t> rows);

}  // namespace gstpy
