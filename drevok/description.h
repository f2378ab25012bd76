#pragma once
// The return-level program as everything around it knows it.
#include "tables/description.h"

namespace drevok {

const tables::Description& description();

}  // namespace drevok
