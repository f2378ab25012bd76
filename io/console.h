#pragma once
// The console unit: records presented on standard output with a line-control column.
#include <string_view>

#include "io/platform.h"

namespace io {

class Console {
 public:
  // Standard output through `platform`: the calling thread's unless given.
  explicit Console(Platform& platform = io::platform()) : platform_(platform) {}

  // Presents one record: CR LF first unless it is the run's first console record,
  // then columns 2 to the end (column 1 only asks for a new line).
  void write_record(std::string_view record);
  // Raw bytes on standard output (the stop message).
  void write_raw(std::string_view bytes);
  // Whether a console record has been presented in this run.
  bool state() const noexcept { return state_; }
  // Closing the console at the end of a run ends the open line when there is one.
  void close();

 private:
  void write_out(std::string_view bytes, bool closing);

  Platform& platform_;
  bool state_ = false;
  bool broken_ = false;  // a console write failed: it is reported once, later bytes dropped
};

}  // namespace io
