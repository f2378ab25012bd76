#pragma once
// gst-batch's writes beyond the tool kit's atomic files: a run directory's fresh files
// and the flushes to the disk that order a result before the status that vouches for it.
// Every call goes through the platform seam.
#include <filesystem>
#include <string_view>

namespace batch {

namespace fs = std::filesystem;

// Creates a file that must not exist yet, with these bytes (a fresh run directory's
// files: no reader can see them before the task's status says so).
void write_new_file(const fs::path& path, std::string_view bytes);

// Flushes a file's content to the disk; fails when it cannot.
void sync_to_disk(const fs::path& path);

// Flushes everything written to the file system that holds `path`; fails when it cannot.
void sync_file_system(const fs::path& path);

}  // namespace batch
