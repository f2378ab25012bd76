#pragma once
// The platform a check runs a program on: the files it would find in its run
// directory, without one. The control file's fixed name opens the control file,
// table files resolve in the data directory as the links of a run directory would,
// TMP lives in memory and the result file and standard output go nowhere; standard
// error is kept. Reads of the control file are handed out a line at a time, so the
// line being worked on is known when the run fails.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "io/platform.h"

namespace batch {

namespace fs = std::filesystem;

class CheckPlatform final : public io::Platform {
 public:
  // control_name is the program's fixed name ("DREVOK.DAT"); control_text the bytes of
  // the control file that stands for it.
  CheckPlatform(std::string control_name, std::string control_text, fs::path datadir);
  ~CheckPlatform() override;
  CheckPlatform(const CheckPlatform&) = delete;
  CheckPlatform& operator=(const CheckPlatform&) = delete;

  // What the program wrote to standard error.
  const std::string& err() const { return err_; }
  // The control-file line being read when standard error was first written (1 when
  // nothing was read yet); 0 while nothing was written there.
  std::size_t failure_line() const { return failure_line_; }

  int open_existing(const std::string& path, io::Access access) override;
  int create_new(const std::string& path, io::Access access) override;
  bool exists(const std::string& path) override;
  bool is_directory(int handle) override;
  std::string full_path(const std::string& path) override;
  std::int64_t read(int handle, char* buf, std::size_t n) override;
  int write(int handle, const char* buf, std::size_t n) override;
  int seek(int handle, std::int64_t offset) override;
  int truncate(int handle, std::int64_t offset) override;
  int close(int handle) override;
  int write_stdout(std::string_view bytes) override;
  int write_stderr(std::string_view bytes) override;

 private:
  // Where a name of the run directory lives: nullopt for names a run directory never
  // holds (relative names with a directory part).
  std::optional<fs::path> resolve(const std::string& name) const;
  // A handle of our own, backed by /dev/null so the number is the process's.
  int reserve_handle();

  io::Platform& real_;
  std::string control_name_, control_text_;
  fs::path datadir_;
  int control_handle_ = -1;
  std::size_t served_ = 0;  // bytes of the control file handed out
  std::set<int> sinks_;     // the result file's handles
  std::string err_;
  std::size_t failure_line_ = 0;
};

}  // namespace batch
