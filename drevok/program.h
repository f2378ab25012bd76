#pragma once
// The return-level program as the frame runs it.
#include "tables/frame.h"

namespace drevok {

// The run's parameters, from line 2 of the control file on: where each stands.
inline constexpr std::size_t kTMAX = 0, kPER = 1;

// Reads TMAX and PER from the control file on unit 1, positioned after line 1: one
// free-format read of two values.
void read_parameters(io::UnitTable& units, tables::Parameters& p);

// One result line per completed block; closes units 1, 2 and 3 before the stop.
tables::Program program();

}  // namespace drevok
