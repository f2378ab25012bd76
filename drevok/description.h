#pragma once
// The return-level program as everything around it knows it.
#include "tables/description.h"

namespace drevok {

// The run's parameters, from line 2 of the control file on: where each stands.
inline constexpr std::size_t kTMAX = 0, kPER = 1;

// TMAX and PER in one free-format read of two values; one result line per completed
// block (AF, AL, B, BL, BR; B, BL and BR can hold the marker kNoLevel); closes units 1,
// 2 and 3 before the stop.
const tables::Description& description();

}  // namespace drevok
