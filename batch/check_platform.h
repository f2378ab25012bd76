#pragma once
// The platform a check runs a program on: the files it would find in its run
// directory, without one. The control file's fixed name opens the control file (held
// in memory), table files resolve in the data directory as the links of a run directory
// would, the scratch file lives in memory and the result file and standard output go
// nowhere.
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "tools/line_tracking_platform.h"

namespace batch {

namespace fs = std::filesystem;

class CheckPlatform final : public tools::LineTrackingPlatform {
 public:
  // control_name is the name the program opens its control file by; control_text the
  // bytes of the control file that stands for it.
  CheckPlatform(std::string control_name, std::string control_text, fs::path datadir);

  int open_existing(const std::string& path, io::Access access) override;
  int create_new(const std::string& path, io::Access access) override;
  bool exists(const std::string& path) override;
  std::string full_path(const std::string& path) override;
  int write(int handle, const char* buf, std::size_t n) override;
  int truncate(int handle, std::int64_t offset) override;
  int close(int handle) override;
  int write_stdout(std::string_view) override { return 0; }

 private:
  // Only the control file is read by line: table files are read in blocks, as by the
  // program itself.
  bool tracks(const std::string& path) const override { return path == control_name_; }
  // Where a name of the run directory lives: nullopt for names a run directory never
  // holds (relative names with a directory part).
  std::optional<std::string> resolve(const std::string& name) const;

  std::string control_name_;
  fs::path datadir_;
  std::set<int> sinks_;  // the result file's open handles, on /dev/null
};

}  // namespace batch
