#pragma once
// An output file replaced only as a whole: bytes go to a new temporary file beside it,
// which takes the file's name at commit; without a commit it is removed.
#include <string>
#include <string_view>

namespace plot {

class OutputFile {
 public:
  explicit OutputFile(std::string path);
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  // Appends bytes; a write error fails with the file's name.
  void write(std::string_view bytes);
  // Writes what is buffered and renames the temporary file to the file's name.
  void commit();
  const std::string& path() const noexcept { return path_; }

 private:
  void flush();

  std::string path_;
  std::string temp_;
  int handle_ = -1;
  std::string buf_;
};

}  // namespace plot
