#pragma once
// One block of a table file, read with the programs' own reader, with what DREVOK or
// FANLIR computes for it: the reader and the computation run on every block as in the
// programs, so a file they reject is rejected here with the same error.
#include <optional>
#include <string>
#include <vector>

#include "drevok/threshold_search.h"

namespace plot {

enum class Question { levels, period };

// The program's question and its parameters: TMAX and PER, or TMAX and BALL.
struct CurveQuestion {
  Question question = Question::levels;
  float TMAX = 0.0f;
  float PER = 0.0f;   // levels
  float BALL = 0.0f;  // period
};

// The block wanted: by its number (from 1) in the file, or the first one whose header is
// within 0.00005 of (AF, AL), half a unit of the result files' last decimal.
struct BlockChoice {
  int number = 0;
  bool by_position = false;
  float AF = 0.0f, AL = 0.0f;
};

struct CurveBlock {
  int number = 0;
  float AF = 0.0f, AL = 0.0f, GMIN = 0.0f, DI = 0.0f;
  std::vector<float> CUMG, GI;
  drevok::Levels levels{};      // levels: B, BL and BR as DREVOK computes them
  std::optional<float> T;       // period: T as FANLIR computes it (nothing: no line)
};

// Reads the table file and returns the chosen block with its results.
CurveBlock read_curve_block(const std::string& table, const BlockChoice& choice, const CurveQuestion& q);

// The question and parameters of a control file, read as the program reads them: the
// program is told by the file's name, DREVOK.DAT or FANLIR.DAT (case ignored).
CurveQuestion read_control_file(const std::string& path);

}  // namespace plot
