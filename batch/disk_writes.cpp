/*
 * Creates new files and flushes written ones through the platform, whose calls return a negative
 * errno value on failure. Each function turns such a value into a failure that names the path. The
 * two flushes differ just in the platform method they hand to flush_through.
 */
#include "batch/disk_writes.h"

#include <cstring>
#include <string>

#include "io/platform.h"
#include "tools/failure.h"

namespace batch {
namespace {

// Opens path read-only, flushes it with `flush` and closes it; fails naming path.
void flush_through(const fs::path& path, int (io::Platform::*flush)(int)) {
  const int handle = io::platform().open_existing(path, io::Access::read_only);
  if (handle < 0) tools::fail(path, std::strerror(-handle));
  const int synced = (io::platform().*flush)(handle);
  // Closed before the result is examined, because the failure below does not return and would
  // leave the handle open.
  io::platform().close(handle);
  if (synced < 0) tools::fail(path, std::string("cannot flush to the disk: ") + std::strerror(-synced));
}

}  // namespace

void write_new_file(const fs::path& path, std::string_view bytes) {
  const int handle = io::platform().create_new(path, io::Access::write_only);
  if (handle < 0) tools::fail(path, std::strerror(-handle));
  const int written = io::platform().write(handle, bytes.data(), bytes.size());
  const int closed = io::platform().close(handle);
  // The error of the write comes first, as it is the earlier one; the close is checked too, since
  // some file systems report a failed write there.
  if (const int e = written < 0 ? written : closed; e < 0) tools::fail(path, std::strerror(-e));
}

void sync_to_disk(const fs::path& path) { flush_through(path, &io::Platform::sync); }

void sync_file_system(const fs::path& path) { flush_through(path, &io::Platform::sync_file_system); }

}  // namespace batch
