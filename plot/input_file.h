#pragma once
// A file read line by line through the platform seam, in blocks, without a copy per
// line: the lines of a result file or a control file for gst-plot.
#include <string>
#include <string_view>
#include <vector>

namespace plot {

class InputFile {
 public:
  // Opens the file for reading; a failure names the file and the system's reason.
  explicit InputFile(std::string path);
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  // The next line's data, up to its LF with a CR before the LF dropped; valid until
  // the next call. False at the end of the file.
  bool next_line(std::string_view& line);
  // The number of the line last returned (1 for the first).
  long line_number() const noexcept { return line_number_; }
  const std::string& path() const noexcept { return path_; }

 private:
  bool refill();

  std::string path_;
  int handle_;
  std::vector<char> buf_;
  std::size_t begin_ = 0, end_ = 0;  // unread bytes of buf_
  std::string carry_;                // a line that straddles blocks
  long line_number_ = 0;
  bool at_end_ = false;
};

}  // namespace plot
