/*
 * Finds a program by exact name in a static table, so the pointer returned stays valid until the
 * process ends.
 */
#include "batch/program_kind.h"

#include "drevok/program.h"
#include "fanlir/program.h"

namespace batch {

const ProgramKind* find_program_kind(std::string_view name) {
  static const ProgramKind kinds[] = {
      {"drevok", "DREVOK.DAT", ".RES", &drevok::program},
      {"fanlir", "FANLIR.DAT", ".PER", &fanlir::program},
  };
  for (const ProgramKind& k : kinds)
    if (name == k.name) return &k;
  return nullptr;
}

}  // namespace batch
