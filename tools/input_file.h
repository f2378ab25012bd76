#pragma once
// A file read line by line through the platform seam, in blocks, without a copy per
// line (a line that straddles two blocks is the exception): the lines of a result file
// or a control file. The lines are cut as Lines cuts them.
#include <string>
#include <string_view>
#include <vector>

#include "io/platform.h"
#include "tools/lines.h"

namespace tools {

// Opens an existing file for reading through the platform (the calling thread's unless
// given): its handle. A file that cannot be opened, or a directory, fails naming the
// file and the reason.
int open_for_reading(io::Platform& platform, const std::string& path);
int open_for_reading(const std::string& path);

class InputFile {
 public:
  explicit InputFile(std::string path);
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  // The next line's data, without its end; valid until the next call. False at the end
  // of the file. A read error fails naming the file and the line.
  bool next_line(std::string_view& line);
  // The number of the line last returned (1 for the first).
  long line_number() const noexcept { return line_number_; }
  const std::string& path() const noexcept { return path_; }

 private:
  // Reads on until the buffer holds a whole line (or the file's last bytes); false at
  // the end of the file.
  bool refill();

  std::string path_;
  int handle_;
  std::vector<char> buf_;
  std::size_t begun_ = 0, filled_ = 0;  // buf_[begun_, filled_): a line not yet ended
  Lines lines_{{}};                      // the whole lines of buf_ before begun_
  long line_number_ = 0;
  bool at_end_ = false;
};

}  // namespace tools
