/*
 * Reads a file in 64 KiB blocks and hands out its lines as views. next_line searches the unread
 * bytes for an LF and calls refill when they run out. A line within one block is a view into buf_,
 * while one that straddles blocks is joined in carry_.
 */
#include "plot/input_file.h"

#include <cstring>

#include "io/platform.h"
#include "plot/failure.h"

namespace plot {

InputFile::InputFile(std::string path) : path_(std::move(path)), buf_(65536) {
  handle_ = io::platform().open_existing(path_, io::Access::read_only);
  if (handle_ < 0) fail(path_, 0, std::string("cannot open: ") + std::strerror(-handle_));
  if (io::platform().is_directory(handle_)) {
    // The destructor does not run when a constructor throws, so the handle is closed here first.
    io::platform().close(handle_);
    fail(path_, 0, "cannot read: it is a directory");
  }
}

InputFile::~InputFile() { io::platform().close(handle_); }

bool InputFile::refill() {
  std::int64_t k = io::platform().read(handle_, buf_.data(), buf_.size());
  if (k < 0) fail(path_, line_number_ + 1, std::string("cannot read: ") + std::strerror(static_cast<int>(-k)));
  begin_ = 0;
  end_ = static_cast<std::size_t>(k);
  return k > 0;
}

bool InputFile::next_line(std::string_view& line) {
  carry_.clear();
  for (;;) {
    const char* b = buf_.data() + begin_;
    if (const void* lf = std::memchr(b, '\n', end_ - begin_)) {
      std::size_t n = static_cast<std::size_t>(static_cast<const char*>(lf) - b);
      begin_ += n + 1;
      if (carry_.empty()) {
        line = std::string_view(b, n);
      } else {
        carry_.append(b, n);
        line = carry_;
      }
      break;
    }
    carry_.append(b, end_ - begin_);
    begin_ = end_;
    // The end is remembered, so later calls read no further; "a\nb" gives a, b, then false.
    if (at_end_ || !refill()) {
      at_end_ = true;
      if (carry_.empty()) return false;
      line = carry_;  // a last line without LF
      break;
    }
  }
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  ++line_number_;
  return true;
}

}  // namespace plot
