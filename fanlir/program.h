#pragma once
// The return-period program as the frame runs it.
#include "tables/frame.h"

namespace fanlir {

// Control file "FANLIR.DAT", result extension ".PER", parameters TMAX and BALL in two
// reads, at most one result line per completed block; closes units 1 and 2.
tables::Program program();

}  // namespace fanlir
