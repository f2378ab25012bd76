#pragma once
// A platform over memory alone, for reading a control file as a run reads it without
// a system call: the files it is handed exist, each with its text; a file created is
// a new one in memory; nothing else exists, and standard output and error go nowhere.
#include <map>
#include <string>

#include "io/platform.h"

namespace batch {

class MemoryPlatform final : public io::Platform {
 public:
  // Serves `bytes` as the existing file `name`.
  void hold(const std::string& name, std::string bytes) { files_[name] = std::move(bytes); }

  int open_existing(const std::string& path, io::Access access) override;
  int create_new(const std::string& path, io::Access access) override;
  bool exists(const std::string& path) override { return files_.count(path) != 0; }
  bool is_directory(int) override { return false; }
  std::string full_path(const std::string& path) override { return "/" + path; }
  std::int64_t read(int handle, char* buf, std::size_t n) override;
  int write(int handle, const char* buf, std::size_t n) override;
  int seek(int handle, std::int64_t offset) override;
  int truncate(int handle, std::int64_t offset) override;
  int close(int handle) override { return open_.erase(handle) ? 0 : -EBADF; }
  int write_stdout(std::string_view) override { return 0; }
  int write_stderr(std::string_view) override { return 0; }

 private:
  struct Open {
    std::string* bytes;
    std::size_t offset = 0;
  };
  // The open handle's entry, or nullptr.
  Open* find(int handle);

  std::map<std::string, std::string> files_;
  std::map<int, Open> open_;
  int next_handle_ = 0;
};

}  // namespace batch
