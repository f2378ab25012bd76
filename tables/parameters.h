#pragma once
// The parameters of a run, read from its control file as the program reads them: the
// one door through which the frame and the tools read them.
#include "io/unit_table.h"
#include "tables/description.h"

namespace tables {

// Reads the described program's parameters from the control file on unit 1, positioned
// after line 1: one free-format read for each entry of its parameter_reads, in order.
void read_parameters(io::UnitTable& units, const Description& d, Parameters& p);

}  // namespace tables
