#pragma once
// A step that cannot go on: bad input, a missing file, a command that failed. The
// command line reports it as one plain line and exits with status 2.
#include <stdexcept>
#include <string>

namespace batch {

class Failure : public std::runtime_error {
 public:
  // `where` is "FILE", "FILE:LINE" or empty when no file applies.
  Failure(std::string where, const std::string& what) : std::runtime_error(what), where_(std::move(where)) {}
  const std::string& where() const noexcept { return where_; }

 private:
  std::string where_;
};

[[noreturn]] inline void fail(const std::string& what) { throw Failure("", what); }
[[noreturn]] inline void fail_at(const std::string& where, const std::string& what) { throw Failure(where, what); }

// The line the command prints: "gst-batch: FILE:LINE: what\n" or "gst-batch: what\n".
inline std::string failure_line(const Failure& f) {
  std::string line = "gst-batch: ";
  if (!f.where().empty()) line += f.where() + ": ";
  return line + f.what() + "\n";
}

}  // namespace batch
