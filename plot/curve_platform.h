#pragma once
// The platform a curve plot reads its files on: files are handed to the record layer one
// line per read, so the line a failure meets is known, and the scratch file stays off
// the disk (no TMP is left in the user's directory).
#include <map>
#include <string>
#include <vector>

#include "io/platform.h"

namespace plot {

class CurvePlatform final : public io::Platform {
 public:
  // The name the scratch unit is opened under; it never reaches the file system.
  static constexpr const char* kScratchName = "gst-plot-scratch";

  explicit CurvePlatform(io::Platform& real) : real_(real) {}

  // The number of the line of the named file last handed over (0 before the first).
  long line_of(const std::string& path) const;

  int open_existing(const std::string& path, io::Access access) override;
  int create_new(const std::string& path, io::Access access) override;
  bool exists(const std::string& path) override;
  bool is_directory(int handle) override;
  std::string full_path(const std::string& path) override { return real_.full_path(path); }
  std::int64_t read(int handle, char* buf, std::size_t n) override;
  int write(int handle, const char* buf, std::size_t n) override;
  int seek(int handle, std::int64_t offset) override;
  int truncate(int handle, std::int64_t offset) override;
  int close(int handle) override;
  int write_stdout(std::string_view bytes) override { return real_.write_stdout(bytes); }
  int write_stderr(std::string_view bytes) override { return real_.write_stderr(bytes); }

 private:
  static constexpr int kScratchHandle = 1 << 30;

  // A file being read: its bytes fetched in blocks, handed on up to each line end.
  struct Reading {
    std::string path;
    std::vector<char> buf;
    std::size_t begin = 0, end = 0;
    long line_feeds = 0;  // LF bytes handed over so far
  };

  io::Platform& real_;
  std::map<int, Reading> reading_;
  std::map<std::string, long> last_line_;
};

}  // namespace plot
