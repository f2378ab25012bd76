/*
 * Stands between the record I/O code and the POSIX platform so that tests can plan failures and
 * read back console output. Most operations take the mutex, count themselves through next_call,
 * and then either return the negated errno of a planned failure or carry on with the real work.
 * Paths of opened handles are remembered so that successful syncs can enter the journal by name.
 * Failures are planned against the running counts, so a plan made mid-run starts from the calls
 * already made.
 */
#include "support/fault_platform.h"

namespace testing_support {

// Binds to the POSIX platform itself, not to whichever platform was installed before this one.
FaultPlatform::FaultPlatform() : real_(io::posix_platform()) {}

void FaultPlatform::fail(Op op, int k, int error, int times) {
  // Call numbers are absolute: after 3 writes, fail(Op::write, 2, e) gives from = 5 and until = 6,
  // so just the fifth write fails.
  const std::int64_t from = calls_[static_cast<std::size_t>(op)] + k;
  faults_.push_back({op, from, times == 0 ? 0 : from + times, error});
}

void FaultPlatform::clear_faults() { faults_.clear(); }

int FaultPlatform::calls(Op op) const { return static_cast<int>(calls_[static_cast<std::size_t>(op)]); }

int FaultPlatform::named(int handle, const std::string& path) {
  // A negative result is an error code, not a handle, and is passed on without an entry.
  if (handle >= 0) names_[handle] = path;
  return handle;
}

int FaultPlatform::next_call(Op op) {
  const std::int64_t n = ++calls_[static_cast<std::size_t>(op)];
  // The earliest plan wins where two cover the same call. Expired plans stay in the list but no
  // longer match.
  for (const Fault& f : faults_)
    if (f.op == op && n >= f.from && (f.until == 0 || n < f.until)) return f.error;
  return 0;
}

int FaultPlatform::open_existing(const std::string& path, io::Access access) {
  const std::lock_guard<std::recursive_mutex> hold(mutex_);
  if (int e = next_call(Op::open)) return -e;
  return named(real_.open_existing(path, access), path);
}

int FaultPlatform::create_new(const std::string& path, io::Access access) {
  const std::lock_guard<std::recursive_mutex> hold(mutex_);
  if (int e = next_call(Op::open)) return -e;
  return named(real_.create_new(path, access), path);
}

// This and the next two queries are neither counted nor locked, and Op has no value for them, so
// they cannot be made to fail.
bool FaultPlatform::exists(const std::string& path) { return real_.exists(path); }

bool FaultPlatform::is_directory(int handle) { return real_.is_directory(handle); }

std::string FaultPlatform::full_path(const std::string& path) { return real_.full_path(path); }

std::int64_t FaultPlatform::read(int handle, char* buf, std::size_t n) {
  const std::lock_guard<std::recursive_mutex> hold(mutex_);
  if (int e = next_call(Op::read)) return -e;
  return real_.read(handle, buf, n);
}

int FaultPlatform::write(int handle, const char* buf, std::size_t n) {
  const std::lock_guard<std::recursive_mutex> hold(mutex_);
  if (int e = next_call(Op::write)) return -e;
  return real_.write(handle, buf, n);
}

int FaultPlatform::seek(int handle, std::int64_t offset) {
  const std::lock_guard<std::recursive_mutex> hold(mutex_);
  if (int e = next_call(Op::seek)) return -e;
  return real_.seek(handle, offset);
}

int FaultPlatform::truncate(int handle, std::int64_t offset) {
  const std::lock_guard<std::recursive_mutex> hold(mutex_);
  if (int e = next_call(Op::truncate)) return -e;
  return real_.truncate(handle, offset);
}

int FaultPlatform::close(int handle) {
  const std::lock_guard<std::recursive_mutex> hold(mutex_);
  // A failing close still releases the handle, as close(2) does on Linux.
  const int e = next_call(Op::close);
  names_.erase(handle);
  const int r = real_.close(handle);
  // A planned error takes precedence over the real result.
  return e ? -e : r;
}

int FaultPlatform::write_stdout(std::string_view bytes) {
  const std::lock_guard<std::recursive_mutex> hold(mutex_);
  if (int e = next_call(Op::out)) return -e;
  out_.append(bytes);
  return 0;
}

int FaultPlatform::write_stderr(std::string_view bytes) {
  const std::lock_guard<std::recursive_mutex> hold(mutex_);
  if (int e = next_call(Op::err)) return -e;
  err_.append(bytes);
  return 0;
}

int FaultPlatform::rename(const std::string& from, const std::string& to) {
  const std::lock_guard<std::recursive_mutex> hold(mutex_);
  if (int e = next_call(Op::rename)) return -e;
  const int r = real_.rename(from, to);
  if (r == 0) journal_.push_back("rename " + from + " " + to);
  return r;
}

int FaultPlatform::remove(const std::string& path) {
  const std::lock_guard<std::recursive_mutex> hold(mutex_);
  if (int e = next_call(Op::remove)) return -e;
  return real_.remove(path);
}

int FaultPlatform::sync(int handle) {
  const std::lock_guard<std::recursive_mutex> hold(mutex_);
  if (int e = next_call(Op::sync)) return -e;
  const int r = real_.sync(handle);
  // operator[] gives an empty path for a handle that was not opened through this object.
  if (r == 0) journal_.push_back("sync " + names_[handle]);
  return r;
}

int FaultPlatform::sync_file_system(int handle) {
  const std::lock_guard<std::recursive_mutex> hold(mutex_);
  if (int e = next_call(Op::sync_file_system)) return -e;
  const int r = real_.sync_file_system(handle);
  if (r == 0) journal_.push_back("syncfs " + names_[handle]);
  return r;
}

}  // namespace testing_support
