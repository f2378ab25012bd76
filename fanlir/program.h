#pragma once
// The return-period program as the frame runs it.
#include "tables/frame.h"

namespace fanlir {

// The run's parameters, from line 2 of the control file on: where each stands.
inline constexpr std::size_t kTMAX = 0, kBALL = 1;

// Reads TMAX and then BALL from the control file on unit 1, positioned after line 1:
// two free-format reads of one value each, so they never share a line.
void read_parameters(io::UnitTable& units, tables::Parameters& p);

// At most one result line per completed block; closes units 1 and 2.
tables::Program program();

}  // namespace fanlir
