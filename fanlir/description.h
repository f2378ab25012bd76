#pragma once
// The return-period program as everything around it knows it.
#include "tables/description.h"

namespace fanlir {

// The run's parameters, from line 2 of the control file on: where each stands.
inline constexpr std::size_t kTMAX = 0, kBALL = 1;

// TMAX and then BALL in two free-format reads of one value each, so they never share a
// line; at most one result line per completed block (AF, AL, T); closes units 1 and 2.
const tables::Description& description();

}  // namespace fanlir
