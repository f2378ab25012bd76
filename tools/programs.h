#pragma once
// The programs the tools drive, each as its own room describes it.
#include <span>
#include <string>
#include <string_view>

#include "tables/description.h"

namespace tools {

// drevok, then fanlir.
std::span<const tables::Description* const> programs();

// The program of that name, or nullptr.
const tables::Description* find_program(std::string_view name);

// The names of the programs, as a sentence lists them: "drevok or fanlir".
std::string program_names();

}  // namespace tools
