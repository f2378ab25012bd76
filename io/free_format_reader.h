#pragma once
// The free-format read: values separated by blanks, tabs, commas and record ends,
// with null values, repeat counts and the slash, into single-precision variables.
#include <span>

#include "io/unit.h"
#include "io/unit_table.h"

namespace io {

// Reads values into the variables in order; a null value or a variable after a slash
// keeps its value. Consumes records up to the one holding the last value (with an
// empty list: exactly one record). Returns 0, or -1 at end of file when the caller
// has an end-of-file branch (variables already given values keep them).
int read_free_format(UnitTable& units, int unit, std::span<float* const> vars, bool eof_branch);

// The same read from the records of a text item a unit holds.
int read_free_format(Unit::HeldItem source, std::span<float* const> vars, bool eof_branch);

// The same read with every value taken by the general scan, without the short path for
// values of the common form: for checks that the short path changes nothing.
int read_free_format_general(UnitTable& units, int unit, std::span<float* const> vars, bool eof_branch);

}  // namespace io
