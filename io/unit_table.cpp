/*
 * Binds unit numbers to open files. A vector sorted by number owns the units, and an array of
 * plain pointers repeats those with low numbers for quick lookup, so open and close must update
 * both. An open checks for conflicts, obtains a handle from the platform and passes it to a new
 * unit, which from then on is responsible for releasing it. Negative platform results carry a
 * system error, turned here into a run error number.
 */
#include "io/unit_table.h"

#include <algorithm>
#include <cerrno>
#include <new>

#include "io/file_name.h"
#include "io/file_unit.h"
#include "io/memory_unit.h"

namespace io {
namespace {

int open_error_number(int error) {
  switch (error) {
    case ENOENT: case ENOTDIR: return err::file_not_found;
    case EEXIST: return err::file_exists;
    case EACCES: case EPERM: case EISDIR: case EROFS: case ETXTBSY: case EBUSY: case EAGAIN:
      return err::access_denied;
    case EMFILE: case ENFILE: return err::no_handles;
    case ENOMEM: return err::no_memory;
    case ENOSPC: case EDQUOT: return err::disk_full;
    default: return err::invalid_name;
  }
}

// Opens or creates the file, trying read-write, read-only and write-only access in turn;
// `obtained` is the access of the attempt that succeeded.
int open_with_fallback(Platform& platform, const std::string& path, bool create, Access& obtained) {
  int result = 0;
  for (Access access : {Access::read_write, Access::read_only, Access::write_only}) {
    result = create ? platform.create_new(path, access) : platform.open_existing(path, access);
    obtained = access;
    if (result >= 0) return result;
  }
  // With all three attempts failed, the error handed back is that of the write-only attempt, not
  // the first.
  return result;
}

}  // namespace

// Units outside the direct range, from the list.
Unit* UnitTable::find_listed(int unit) noexcept {
  auto it = std::find_if(units_.begin(), units_.end(), [&](const auto& e) { return e.number == unit; });
  return it == units_.end() ? nullptr : it->unit.get();
}

void UnitTable::open(int unit, std::string_view given, OpenRule rule, UnitKind kind) {
  std::string name = trim_file_name(given);
  std::string full = platform_.full_path(name);
  // This check comes before the unit's old file is closed, so an open refused here leaves the old
  // connection in place.
  for (const Entry& e : units_)
    if (e.number != unit && same_name(e.full_path, full))
      raise(err::already_connected, Statement::open, name);
  if (Unit* c = find(unit)) {
    // Neither the rule nor the kind is looked at here: the unit stays as it was first opened.
    if (same_name(c->name(), name)) return;
    close(unit);
  }
  // Counted after the old file is closed, so a full table of 63 units still lets one of them move
  // to another file.
  if (units_.size() >= kMaxUnits) raise(err::too_many_units, Statement::open, name);

  bool create = rule == OpenRule::new_file || (rule == OpenRule::existing_or_new && !platform_.exists(name));
  Access access = Access::read_write;
  int handle = open_with_fallback(platform_, name, create, access);
  if (handle < 0) raise(open_error_number(-handle), Statement::open, name);
  // A directory can be opened for reading, so a valid handle does not yet prove a regular file.
  if (platform_.is_directory(handle)) {
    platform_.close(handle);
    raise(err::access_denied, Statement::open, name);
  }
  std::unique_ptr<Unit> c;
  try {
    switch (kind) {
      case UnitKind::file: c = std::make_unique<FileUnit>(platform_, name, handle, create); break;
      case UnitKind::memory: c = std::make_unique<MemoryUnit>(platform_, name, handle, create, access); break;
    }
  } catch (const std::bad_alloc&) {
    // No unit holds the handle yet, so it has to be released by hand.
    platform_.close(handle);
    raise(err::no_memory, Statement::open, name);
  }
  Unit* raw = c.get();
  try {
    // Inserting at the lower bound keeps the order by number that close_all relies on.
    auto pos = std::lower_bound(units_.begin(), units_.end(), unit, [](const auto& e, int u) { return e.number < u; });
    units_.insert(pos, Entry{unit, std::move(c), std::move(full)});
  } catch (const std::bad_alloc&) {
    raise(err::no_memory, Statement::open, name);  // the unit closes its handle
  }
  // Set only once the insertion has succeeded. The pointer stays valid when the vector grows,
  // because the entries move but the units do not.
  if (unit >= 0 && unit < kDirect) direct_[static_cast<std::size_t>(unit)] = raw;
}

void UnitTable::close(int unit) {
  auto it = std::find_if(units_.begin(), units_.end(), [&](const auto& e) { return e.number == unit; });
  if (it == units_.end()) return;
  // The unit leaves both lookups before its close can raise, so a failed close leaves no entry
  // behind, and the local owner still destroys the unit.
  std::unique_ptr<Unit> c = std::move(it->unit);
  units_.erase(it);
  if (unit >= 0 && unit < kDirect) direct_[static_cast<std::size_t>(unit)] = nullptr;
  c->close();
}

void UnitTable::close_all() {
  while (!units_.empty()) close(units_.front().number);
}

void UnitTable::salvage_all() noexcept {
  for (Entry& e : units_) e.unit->salvage();
}

}  // namespace io
