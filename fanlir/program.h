#pragma once
// The return-period program as the frame runs it.
#include "tables/frame.h"

namespace fanlir {

// The run's parameters, from line 2 of the control file on.
struct Parameters {
  float TMAX = 0.0f, BALL = 0.0f;
};

// Reads TMAX and then BALL from the control file on unit 1, positioned after line 1:
// two free-format reads of one value each, so they never share a line.
void read_parameters(io::UnitTable& units, Parameters& p);

// Control file "FANLIR.DAT", result extension ".PER", parameters TMAX and BALL in two
// reads, at most one result line per completed block; closes units 1 and 2.
tables::Program program();

}  // namespace fanlir
