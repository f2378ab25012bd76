#include "serve/result_text.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "io/platform.h"
#include "tools/failure.h"
#include "tools/input_file.h"

namespace plot::serve {
namespace {

constexpr std::size_t kChunk = 1 << 20;
constexpr std::size_t kMaxLine = 4096;  // longer than any result line

// A handle of the file, closed at the end of its scope.
class Handle {
 public:
  Handle(io::Platform& platform, const std::string& path) : platform_(platform), fd_(tools::open_for_reading(platform, path)) {}
  ~Handle() { platform_.close(fd_); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  int fd() const noexcept { return fd_; }

 private:
  io::Platform& platform_;
  int fd_;
};

[[noreturn]] void read_failed(const std::string& path, std::int64_t error) {
  tools::fail(path, std::string("cannot read: ") + std::strerror(static_cast<int>(-error)));
}

}  // namespace

ResultText::ResultText(io::Platform& platform, std::string path) : platform_(platform), path_(std::move(path)) {
  Handle h(platform_, path_);
  std::vector<char> buf(kChunk);
  std::uint64_t at = 0;
  start_.push_back(0);
  for (;;) {
    const std::int64_t n = platform_.read(h.fd(), buf.data(), buf.size());
    if (n < 0) read_failed(path_, n);
    if (n == 0) break;
    for (const char* p = buf.data(); (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(buf.data() + n - p))));) {
      ++p;
      start_.push_back(at + static_cast<std::uint64_t>(p - buf.data()));
    }
    at += static_cast<std::uint64_t>(n);
  }
  if (start_.back() != at) start_.push_back(at);  // a last line without its end
}

std::string ResultText::line(long number) const {
  if (number < 1 || number > lines()) return "";
  const auto k = static_cast<std::size_t>(number);
  const std::uint64_t from = start_[k - 1];
  std::string text(std::min<std::uint64_t>(start_[k] - from, kMaxLine), '\0');
  Handle h(platform_, path_);
  if (int e = platform_.seek(h.fd(), static_cast<std::int64_t>(from)); e < 0) read_failed(path_, e);
  std::size_t got = 0;
  while (got < text.size()) {
    const std::int64_t n = platform_.read(h.fd(), text.data() + got, text.size() - got);
    if (n < 0) read_failed(path_, n);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  text.resize(got);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return text;
}

}  // namespace plot::serve
