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

// A file written under a temporary name of its own beside its final name, flushed to
// the disk and renamed into place by commit, so that a reader sees the old file or the
// whole new one, never a part, and two writers of the same file never meet on one
// temporary name. Without a commit the temporary file is removed.
class AtomicFile {
 public:
  // `durable`: commit flushes the content to the disk before the rename.
  explicit AtomicFile(fs::path path, bool durable = true);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  void append(std::string_view bytes);
  // Appends the whole content of another file.
  void append_file(const fs::path& source);
  void commit();

 private:
  fs::path path_, temporary_;
  bool durable_;
  int fd_;
};

// The whole file at once, through AtomicFile.
void write_file_atomically(const fs::path& path, std::string_view bytes, bool durable = true);

// Creates a file that must not exist yet, with these bytes (a fresh run directory's
// files: no reader can see them before the task's status says so).
void write_new_file(const fs::path& path, std::string_view bytes);

// Flushes a file's content (or a directory's entries) to the disk; fails when it cannot.
void sync_to_disk(const fs::path& path);

// A file name on one line: backslash, tab, newline and carriage return as \\ \t \n \r.
std::string escape_field(std::string_view text);
// The inverse; nullopt for a backslash that starts none of the four.
std::optional<std::string> unescape_field(std::string_view text);

}  // namespace batch
