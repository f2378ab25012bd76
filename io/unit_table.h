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

// What keeps a unit's bytes: a block buffer over the file (FileUnit), or the whole
// content in memory until the unit is closed (MemoryUnit).
enum class UnitKind { file, memory };

// The unit number that names the console (standard output).
inline constexpr int kConsole = -1;

class UnitTable {
 public:
  static constexpr std::size_t kMaxUnits = 63;

  // Units opened through `platform`: the calling thread's unless given.
  explicit UnitTable(Platform& platform = io::platform()) : platform_(platform) {}
  UnitTable(const UnitTable&) = delete;
  UnitTable& operator=(const UnitTable&) = delete;

  // Binds the unit to the named file under the rule, as a unit of the kind asked for.
  // Reopening the unit on the name it has (ignoring case) does nothing; another name
  // closes the old file first.
  void open(int unit, std::string_view name, OpenRule rule, UnitKind kind = UnitKind::file);
  // Closes the unit, writing out its buffer; an unconnected unit is left alone.
  void close(int unit);
  // Positions the unit at the start of its file; an unconnected unit is left alone.
  void rewind(int unit) {
    if (unit == kConsole) raise(err::rewind_console, Statement::rewind, "CON");
    if (Unit* c = find(unit)) c->rewind();
  }

  // The connected unit, or nullptr when it is not connected.
  Unit* find(int unit) noexcept {
    if (unit >= 0 && unit < kDirect) return direct_[static_cast<std::size_t>(unit)];
    return find_listed(unit);
  }
  // The unit a statement uses; it must be connected.
  Unit& at(int unit) {
    Unit* c = find(unit);
    assert(c && "statement on a unit that is not connected");
    return *c;
  }

  // Closes every unit in unit order; the first failure propagates and leaves
  // the rest unclosed.
  void close_all();
  // After a failed close at the end of a run: writes in-memory images out, silently.
  void salvage_all() noexcept;

 private:
  Unit* find_listed(int unit) noexcept;

  static constexpr int kDirect = 16;  // units below this are also looked up directly
  struct Entry {
    int number;
    std::unique_ptr<Unit> unit;
    std::string full_path;  // resolved once at open, for the same-file rule
  };
  Platform& platform_;
  std::vector<Entry> units_;  // sorted by number
  std::array<Unit*, kDirect> direct_{};  // every statement looks its unit up
};

}  // namespace io
