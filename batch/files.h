#pragma once
// gst-batch's own file operations beyond the tool kit's: a run directory's fresh files,
// flushes to the disk, and the escaping that keeps any file name on one line of them.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "tools/atomic_file.h"
#include "tools/file_bytes.h"

namespace batch {

namespace fs = std::filesystem;

// Creates a file that must not exist yet, with these bytes (a fresh run directory's
// files: no reader can see them before the task's status says so).
void write_new_file(const fs::path& path, std::string_view bytes);

// Flushes a file's content to the disk; fails when it cannot.
void sync_to_disk(const fs::path& path);

// A file name on one line: backslash, tab, newline and carriage return as \\ \t \n \r.
std::string escape_field(std::string_view text);
// The inverse; nullopt for a backslash that starts none of the four.
std::optional<std::string> unescape_field(std::string_view text);

}  // namespace batch
