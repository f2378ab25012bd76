#pragma once
// A platform over another for the tools that run the programs' record layer on a user's
// files: every file opened is handed out one line per read, so the line a failure meets
// is known (counted per path), and the scratch file and files given as text live in
// memory, never on the disk. The platform below must work on this process's descriptors
// (memory files are descriptors too).
#include <map>
#include <set>
#include <string>
#include <vector>

#include "io/platform.h"

namespace tools {

class LineTrackingPlatform : public io::Platform {
 public:
  // scratch_name: the name the scratch unit is opened under; it never exists, and each
  // creation makes a fresh empty file in memory.
  LineTrackingPlatform(io::Platform& real, std::string scratch_name);

  // Serves `bytes` as the existing file `name`, from memory.
  void hold(const std::string& name, std::string bytes);
  const std::string& scratch_name() const { return scratch_name_; }
  // Whether `name` is the scratch file or a file held in memory.
  bool in_memory(const std::string& name) const;
  // The number of the line of the named file last handed over (0 before the first).
  long line_of(const std::string& path) const;

  int open_existing(const std::string& path, io::Access access) override;
  int create_new(const std::string& path, io::Access access) override;
  bool exists(const std::string& path) override;
  bool is_directory(int handle) override { return real_.is_directory(handle); }
  std::string full_path(const std::string& path) override { return real_.full_path(path); }
  std::int64_t read(int handle, char* buf, std::size_t n) override;
  int write(int handle, const char* buf, std::size_t n) override { return real_.write(handle, buf, n); }
  int seek(int handle, std::int64_t offset) override;
  int truncate(int handle, std::int64_t offset) override { return real_.truncate(handle, offset); }
  int close(int handle) override;
  int write_stdout(std::string_view bytes) override { return real_.write_stdout(bytes); }
  int write_stderr(std::string_view bytes) override { return real_.write_stderr(bytes); }
  int rename(const std::string& from, const std::string& to) override { return real_.rename(from, to); }
  int remove(const std::string& path) override { return real_.remove(path); }
  int sync(int handle) override { return real_.sync(handle); }

 protected:
  // Whether the file opened under `path` is handed out by line and counted: every file
  // here; a layer that needs only some counted spares the others the cost of a read
  // per line.
  virtual bool tracks(const std::string& /*path*/) const { return true; }

 private:
  // A file being read: its bytes fetched in blocks, handed on up to each line end.
  struct Reading {
    std::vector<char> buf;
    std::size_t begin = 0, end = 0;
    long line_feeds = 0;   // LF bytes handed over so far
    long* last = nullptr;  // the path's entry in last_line_
  };

  // An empty file in memory: a handle >= 0, or -errno.
  int memory_file();
  // Starts handing the handle's bytes out by line, counted under `path`.
  int track(int handle, const std::string& path);

  io::Platform& real_;
  std::string scratch_name_;
  std::map<std::string, std::string> held_;
  std::map<int, Reading> reading_;
  std::map<std::string, long> last_line_;
};

}  // namespace tools
