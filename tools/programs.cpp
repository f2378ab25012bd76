/*
 * One static table of descriptions feeds both the lookup by name and the list of names, so a
 * program added there reaches both.
 */
#include "tools/programs.h"

#include <string>

#include "drevok/description.h"
#include "fanlir/description.h"

namespace tools {

std::span<const tables::Description* const> programs() {
  static const tables::Description* const all[] = {&drevok::description(), &fanlir::description()};
  return all;
}

const tables::Description* find_program(std::string_view name) {
  for (const tables::Description* d : programs())
    if (name == d->name) return d;
  return nullptr;
}

std::string program_names() {
  std::string names;
  const auto all = programs();
  for (std::size_t i = 0; i < all.size(); ++i) {
    // Only the last joint takes " or ": three names would read "a, b or c".
    if (i > 0) names += i + 1 == all.size() ? " or " : ", ";
    names += all[i]->name;
  }
  return names;
}

}  // namespace tools
