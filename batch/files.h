#pragma once
// Whole-file reads and writes for the tool's own files, and the escaping that keeps
// any file name on one line of them.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace batch {

namespace fs = std::filesystem;

// The bytes of a file, or nullopt when it cannot be read.
std::optional<std::string> read_file(const fs::path& path);

// A file written under a temporary name beside its own and renamed into place by
// commit, so that a reader sees the old file or the whole new one, never a part.
// Without a commit the temporary file is removed.
class AtomicFile {
 public:
  explicit AtomicFile(fs::path path);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  void append(std::string_view bytes);
  // Appends the whole content of another file.
  void append_file(const fs::path& source);
  void commit();

 private:
  fs::path path_, temporary_;
  int fd_;
};

// The whole file at once, through AtomicFile.
void write_file_atomically(const fs::path& path, std::string_view bytes);

// A file name on one line: backslash, tab, newline and carriage return as \\ \t \n \r.
std::string escape_field(std::string_view text);
// The inverse; nullopt for a backslash that starts none of the four.
std::optional<std::string> unescape_field(std::string_view text);

}  // namespace batch
