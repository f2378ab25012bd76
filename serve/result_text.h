#pragma once
// The lines of a result file as the file holds them: where each line starts, so that a
// line's exact text is read from the disk when asked for.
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
  // last line. A read error fails naming the file.
  std::string line(long number) const;

 private:
  io::Platform& platform_;
  std::string path_;
  std::vector<std::uint64_t> start_;  // of each line, then the end of the file
};

}  // namespace plot::serve
