#pragma once
// The thin seam over the operating system: files by handle, standard output and error.
// Everything above it is portable logic; tests put in a platform that injects faults.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace io {

enum class Access { read_write, read_only, write_only };

// What tells one state of a file from another: which file it is, its size and when it
// was last changed.
struct FileState {
  std::uint64_t device = 0, inode = 0;
  std::int64_t size = 0, changed_ns = 0;
  bool operator==(const FileState&) const = default;
};

class Platform {
 public:
  virtual ~Platform() = default;
  // Opens an existing file: a handle >= 0, or -errno.
  virtual int open_existing(const std::string& path, Access access) = 0;
  // Creates a file that must not exist yet: a handle >= 0, or -errno.
  virtual int create_new(const std::string& path, Access access) = 0;
  // Whether a file of that name exists (any kind of file).
  virtual bool exists(const std::string& path) = 0;
  // Whether the open handle is a directory.
  virtual bool is_directory(int handle) = 0;
  // The absolute, lexically normal form of a path relative to the current directory.
  virtual std::string full_path(const std::string& path) = 0;
  // Reads up to n bytes at the handle's offset: the count (0 at end of file), or -errno.
  virtual std::int64_t read(int handle, char* buf, std::size_t n) = 0;
  // Writes all n bytes at the handle's offset: 0, or -errno when it stops short.
  virtual int write(int handle, const char* buf, std::size_t n) = 0;
  // Sets the handle's offset: 0, or -errno.
  virtual int seek(int handle, std::int64_t offset) = 0;
  // Cuts the file at the offset: 0, or -errno.
  virtual int truncate(int handle, std::int64_t offset) = 0;
  // Closes the handle: 0, or -errno.
  virtual int close(int handle) = 0;
  // Standard output and error: 0, or -errno.
  virtual int write_stdout(std::string_view bytes) = 0;
  virtual int write_stderr(std::string_view bytes) = 0;
  // Renames a file, replacing one of the new name: 0, or -errno. Only tools that
  // replace their output files whole need it; the programs never rename.
  virtual int rename(const std::string& /*from*/, const std::string& /*to*/) { return -ENOSYS; }
  // Removes a file: 0, or -errno. As rename, for tools around the programs.
  virtual int remove(const std::string& /*path*/) { return -ENOSYS; }
  // Flushes the open file's content to the disk: 0, or -errno. As rename.
  virtual int sync(int /*handle*/) { return -ENOSYS; }
  // Flushes everything written to the file system that holds the open file: 0, or
  // -errno. As rename.
  virtual int sync_file_system(int /*handle*/) { return -ENOSYS; }
  // The open file's state: 0, or -errno. As rename, for a tool that must notice a file
  // changing under it.
  virtual int file_state(int /*handle*/, FileState& /*state*/) { return -ENOSYS; }
  // The names of a directory's entries, in no order: 0, or -errno (-ENOTDIR for a path
  // that is no directory). As rename, for a tool that looks for files.
  virtual int list_directory(const std::string& /*path*/, std::vector<std::string>& /*names*/) { return -ENOSYS; }
};

// Prepares the process before the main program: a write to a closed pipe fails with
// EPIPE, and one beyond the file size limit with EFBIG, instead of killing the process
// (the run still ends with its report and end of run), and a standard stream closed at
// start is held by a read-only /dev/null, so no file opened later takes its descriptor
// and writes to it fail instead of landing in that file.
void prepare_process();

// The platform of the calling thread: the real one unless something installed another
// in this thread. A thread's platform is its own: installing one changes no other
// thread's, and a thread starts on the real platform unless its starter hands it one
// (run_on below). What reads files is best handed its platform outright (a runtime,
// a unit table); this is the platform of whatever is not.
Platform& platform();
// Installs p in the calling thread (nullptr restores the real platform); returns the
// thread's previous one.
Platform* set_platform(Platform* p);

// Installs a platform in the calling thread for its own lifetime and puts the previous
// one back after.
class ScopedPlatform {
 public:
  explicit ScopedPlatform(Platform& p) : previous_(set_platform(&p)) {}
  ~ScopedPlatform() { set_platform(previous_); }
  ScopedPlatform(const ScopedPlatform&) = delete;
  ScopedPlatform& operator=(const ScopedPlatform&) = delete;

 private:
  Platform* previous_;
};

// A callable for a thread that works for its starter: f, run with `p` (the starter's
// platform, as a rule) installed in the thread that calls it.
template <class F>
auto run_on(Platform& p, F f) {
  return [&p, f = std::move(f)](auto&&... args) mutable {
    const ScopedPlatform installed(p);
    return f(std::forward<decltype(args)>(args)...);
  };
}

// The real platform over POSIX calls.
Platform& posix_platform();

}  // namespace io
