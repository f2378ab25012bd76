#pragma once
// The return-period program as everything around it knows it.
#include "tables/description.h"

namespace fanlir {

const tables::Description& description();

}  // namespace fanlir
