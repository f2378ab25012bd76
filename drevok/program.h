#pragma once
// The return-level program as the frame runs it.
#include "tables/frame.h"

namespace drevok {

// Control file "DREVOK.DAT", result extension ".RES", parameters TMAX and PER, one
// result line per completed block; closes units 1, 2 and 3 before the stop.
tables::Program program();

}  // namespace drevok
