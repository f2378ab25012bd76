#pragma once
// A whole file's bytes, read through the platform seam.
#include <optional>
#include <string>

namespace io {
class Platform;
}

namespace tools {

// The bytes of the file, or nullopt when it cannot be opened or read (a directory
// cannot).
std::optional<std::string> read_file(const std::string& path);
// As above, through the given platform.
std::optional<std::string> read_file(io::Platform& platform, const std::string& path);

// Appends the bytes the open handle reads up to the end of its file (or of a pipe):
// 0, or -errno after a read error.
int read_to_end(int handle, std::string& bytes);
// As above, through the given platform.
int read_to_end(io::Platform& platform, int handle, std::string& bytes);

}  // namespace tools
