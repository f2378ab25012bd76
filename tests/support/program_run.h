#pragma once
// Running the built programs in a fresh temporary directory and reading what they
// leave: standard output, standard error, exit status and the files.
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// A fresh directory under the system's temporary directory, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // Writes a file of exactly these bytes.
  void write(const std::string& name, std::string_view bytes) const;
  // The bytes of a file, or "<missing>" when there is none.
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;
  // Every regular file in the directory with its bytes.
  std::map<std::string, std::string> files() const;

 private:
  std::filesystem::path path_;
};

// The current directory while the object lives: the given one, then the one before,
// however the scope is left.
class InDirectory {
 public:
  explicit InDirectory(const std::filesystem::path& dir) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~InDirectory() { std::filesystem::current_path(old_); }
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  std::filesystem::path old_;
};

struct RunResult {
  int status = -1;   // exit status, or 128 + signal number
  std::string out;   // standard output
  std::string err;   // standard error
};

// Runs the executable with no arguments in the directory. `in_child` runs in the child
// before exec (for resource limits and the like).
RunResult run_program(const std::string& exe, const std::filesystem::path& dir,
                      const std::function<void()>& in_child = {});

// The lines of a text file, each without its line end (LF, and a CR before it or
// anything after a CR).
std::vector<std::string> file_lines(const std::string& path);

// The built executables.
std::string drevok_exe();
std::string fanlir_exe();

}  // namespace testing_support
