/*
 * Hands out lines as views into one buffer, which is refilled only once its whole lines are used
 * up. next_line draws on lines_; when that runs dry, refill moves the unfinished tail to the
 * front, reads after it until an LF turns up, and sets lines_ to the part up to the last LF. The
 * bytes after that LF wait for the next refill.
 */
#include "tools/input_file.h"

#include <cstring>

#include "io/platform.h"
#include "tools/failure.h"

namespace tools {
namespace {

constexpr std::size_t kBlock = 65536;

}  // namespace

int open_for_reading(io::Platform& platform, const std::string& path) {
  const int handle = platform.open_existing(path, io::Access::read_only);
  if (handle < 0) fail(path, std::string("cannot open: ") + std::strerror(-handle));
  if (platform.is_directory(handle)) {
    platform.close(handle);
    fail(path, "cannot read: it is a directory");
  }
  return handle;
}

int open_for_reading(const std::string& path) { return open_for_reading(io::platform(), path); }

// handle_ is opened from path_, not from the moved-from parameter, so path_ must stay declared
// before it.
InputFile::InputFile(std::string path) : path_(std::move(path)), handle_(open_for_reading(path_)), buf_(kBlock) {}

InputFile::~InputFile() { io::platform().close(handle_); }

bool InputFile::refill() {
  if (at_end_) return false;
  std::memmove(buf_.data(), buf_.data() + begun_, filled_ - begun_);
  filled_ -= begun_;
  begun_ = 0;
  for (;;) {
    // Growing comes before the read because a request for zero bytes would return 0 and pass for
    // the end of the file.
    if (filled_ == buf_.size()) buf_.resize(buf_.size() * 2);  // a line longer than the buffer
    const std::int64_t k = io::platform().read(handle_, buf_.data() + filled_, buf_.size() - filled_);
    if (k < 0) fail(path_, line_number_ + 1, std::string("cannot read: ") + std::strerror(static_cast<int>(-k)));
    if (k == 0) {
      at_end_ = true;
      begun_ = filled_;
      lines_ = Lines(std::string_view(buf_.data(), filled_));  // a last line without LF
      return filled_ > 0;
    }
    filled_ += static_cast<std::size_t>(k);
    const std::size_t lf = std::string_view(buf_.data(), filled_).rfind('\n');
    if (lf == std::string_view::npos) continue;
    begun_ = lf + 1;
    lines_ = Lines(std::string_view(buf_.data(), begun_));
    return true;
  }
}

bool InputFile::next_line(std::string_view& line) {
  while (!lines_.next(line))
    if (!refill()) return false;
  ++line_number_;
  return true;
}

}  // namespace tools
