#pragma once
// Part of a file, read through the platform seam: a task reads only its own line of the
// task index and of a task list, and its own entry of the manifest.
#include <cstddef>
#include <optional>
#include <string>

namespace batch {

// An open file, closed when it goes; open() is false when it could not be opened.
class FileSlices {
 public:
  explicit FileSlices(const std::string& path);
  ~FileSlices();
  FileSlices(const FileSlices&) = delete;
  FileSlices& operator=(const FileSlices&) = delete;

  bool open() const { return handle_ >= 0; }
  // Up to n bytes from offset (fewer at the end of the file); nullopt on a read error.
  std::optional<std::string> read_at(std::size_t offset, std::size_t n) const;

 private:
  int handle_;
};

}  // namespace batch
