#pragma once
// The unit table: units bound to files by open, with the three open rules.
#include <array>
#include <cassert>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "io/unit.h"

namespace io {

enum class OpenRule { existing, new_file, existing_or_new };

// The unit number that names the console (standard output).
inline constexpr int kConsole = -1;

class UnitTable {
 public:
  static constexpr std::size_t kMaxConnections = 63;

  UnitTable() = default;
  UnitTable(const UnitTable&) = delete;
  UnitTable& operator=(const UnitTable&) = delete;

  // Binds the unit to the named file under the rule, as a memory unit when asked (see
  // MemoryUnit), else a file unit. Reopening the unit on the name it has (ignoring
  // case) does nothing; another name closes the old file first.
  void open(int unit, std::string_view name, OpenRule rule, bool in_memory = false);
  // Ends the connection, writing out its buffer; an unconnected unit is left alone.
  void close(int unit);
  // Positions the unit at the start of its file; an unconnected unit is left alone.
  void rewind(int unit) {
    if (unit == kConsole) raise(err::rewind_console, Statement::rewind, "CON");
    if (Unit* c = find(unit)) c->rewind();
  }

  // The unit's connection, or nullptr when it is not connected.
  Unit* find(int unit) noexcept {
    if (unit >= 0 && unit < kDirect) return direct_[static_cast<std::size_t>(unit)];
    return find_listed(unit);
  }
  // The connection a statement uses; the unit must be connected.
  Unit& at(int unit) {
    Unit* c = find(unit);
    assert(c && "statement on a unit that is not connected");
    return *c;
  }

  // Closes every connection in unit order; the first failure propagates and leaves
  // the rest unclosed.
  void close_all();
  // After a failed close at the end of a run: writes in-memory images out, silently.
  void salvage_all() noexcept;

 private:
  Unit* find_listed(int unit) noexcept;

  static constexpr int kDirect = 16;  // units below this are also looked up directly
  struct Entry {
    int unit;
    std::unique_ptr<Unit> connection;
    std::string full_path;  // resolved once at open, for the same-file rule
  };
  std::vector<Entry> units_;  // sorted by unit
  std::array<Unit*, kDirect> direct_{};                        // every statement looks its unit up
};

}  // namespace io
