#pragma once
// What the fuzz targets share: a private scratch directory, and a check that ends the
// process with a message (libFuzzer reports it like any other crash, with the input
// that caused it).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

// A fuzz build exists to break the preconditions of io/, so their asserts must be in it.
#if defined(GST_ASSERTS_REQUIRED) && defined(NDEBUG)
#error "the fuzz targets are built with NDEBUG: their asserts would never run"
#endif

namespace fuzz {

inline void require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "invariant violated: %s\n", what);
  std::abort();
}

// The scratch directory, created on first use (in /dev/shm when there is one) and
// removed when the process exits normally.
inline const char* work_dir() {
  static char dir[4096] = {};  // plain storage: still there when the exit handler runs
  if (dir[0] != '\0') return dir;
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path base = fs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0
                            ? fs::path("/dev/shm")
                            : fs::temp_directory_path();
  const std::string pattern = (base / "gstfuzz-XXXXXX").string();
  require(pattern.size() < sizeof dir, "scratch directory name too long");
  pattern.copy(dir, pattern.size());
  require(::mkdtemp(dir) != nullptr, "cannot create the scratch directory");
  std::atexit([] {
    std::error_code e;
    fs::remove_all(dir, e);
  });
  return dir;
}

// Makes the emptied scratch directory the current directory while the object lives.
// (Only for the length of one input: libFuzzer reads its corpus and writes crash
// inputs relative to the directory it was started in.)
class InWorkDir {
 public:
  InWorkDir() : back_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    require(back_ >= 0 && ::chdir(work_dir()) == 0, "cannot enter the scratch directory");
    for (const auto& e : std::filesystem::directory_iterator(".")) std::filesystem::remove_all(e.path());
  }
  ~InWorkDir() {
    require(::fchdir(back_) == 0, "cannot leave the scratch directory");
    ::close(back_);
  }
  InWorkDir(const InWorkDir&) = delete;
  InWorkDir& operator=(const InWorkDir&) = delete;

 private:
  int back_;
};

inline void write_file(const std::string& name, std::string_view bytes) {
  std::ofstream f(name, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  require(static_cast<bool>(f), "cannot write an input file");
}

// The text up to the next NUL (or the end), taken off the front of `rest`.
inline std::string_view take_part(std::string_view& rest) {
  const std::size_t nul = rest.find('\0');
  const std::string_view part = rest.substr(0, nul);
  rest = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
  return part;
}

// The first byte taken off the front of `rest`, 0 when it is empty.
inline unsigned char take_byte(std::string_view& rest) {
  if (rest.empty()) return 0;
  const auto b = static_cast<unsigned char>(rest[0]);
  rest.remove_prefix(1);
  return b;
}

}  // namespace fuzz
