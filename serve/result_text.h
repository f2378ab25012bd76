#pragma once
// The lines of a result file as the file holds them: where each line starts, so that a
// line's exact text is read from the disk when asked for; and what the file was, so that
// a line is never answered from a file changed since.
#include <cstdint>
#include <string>
#include <vector>

#include "io/platform.h"

namespace plot::serve {

class ResultText {
 public:
  // Reads the file once through `platform`, noting where each line starts; every line
  // asked for later is read through it too, from whatever thread asks.
  ResultText(io::Platform& platform, std::string path);

  long lines() const noexcept { return static_cast<long>(start_.size()) - 1; }
  // Line `number` (from 1) without its end (LF, and a CR before it); empty beyond the
  // last line. A read error fails naming the file, and so does a file that is no longer
  // the one read at the start (another file, another size or time of change, or other
  // bytes where the line was).
  std::string line(long number) const;

 private:
  // Fails unless the open file is in the state read at the start.
  void check_unchanged(int fd) const;

  io::Platform& platform_;
  std::string path_;
  std::vector<std::uint64_t> start_;  // of each line, then the end of the file
  std::vector<std::uint32_t> hash_;   // of each line's bytes, its end included
  io::FileState state_;
  bool has_state_ = false;             // whether the platform tells a file's state
};

}  // namespace plot::serve
