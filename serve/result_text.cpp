/*
 * Indexes a file in one pass, keeping each line's start offset and a hash of its bytes, then
 * serves single lines by opening the file again, seeking to the offset and checking the hash of
 * what it read. The index is filled in the constructor and only read afterwards, and each call of
 * line() has a handle of its own, so concurrent calls share no file position.
 */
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

// FNV-1a, 32 bits: a line's bytes, to notice other bytes where it was.
constexpr std::uint32_t kHashStart = 2166136261u;
std::uint32_t hashed(std::uint32_t hash, char c) { return (hash ^ static_cast<unsigned char>(c)) * 16777619u; }

[[noreturn]] void changed(const std::string& path) {
  tools::fail(path, "the file changed since the server read it; start the server again to show it as it is now");
}

[[noreturn]] void read_failed(const std::string& path, std::int64_t error) {
  // Errors arrive as negative errno values, hence the sign change for strerror.
  tools::fail(path, std::string("cannot read: ") + std::strerror(static_cast<int>(-error)));
}

}  // namespace

ResultText::ResultText(io::Platform& platform, std::string path) : platform_(platform), path_(std::move(path)) {
  Handle h(platform_, path_);
  has_state_ = platform_.file_state(h.fd(), state_) == 0;
  std::vector<char> buf(kChunk);
  std::uint64_t at = 0, in_line = 0;
  std::uint32_t hash = kHashStart;
  start_.push_back(0);
  for (;;) {
    const std::int64_t n = platform_.read(h.fd(), buf.data(), buf.size());
    if (n < 0) read_failed(path_, n);
    if (n == 0) break;
    for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
      // Hashes no more than the first kMaxLine bytes, because line() reads back no more than that;
      // with different limits, a longer line would be reported as changed.
      if (in_line++ < kMaxLine) hash = hashed(hash, buf[i]);
      if (buf[i] != '\n') continue;
      start_.push_back(at + i + 1);
      hash_.push_back(hash);
      hash = kHashStart;
      in_line = 0;
    }
    at += static_cast<std::uint64_t>(n);
  }
  // For "ab\ncd" the loop leaves start_ at {0, 3} and this adds 5, making two lines. An empty file
  // keeps {0}, which is no lines.
  if (start_.back() != at) {  // a last line without its end
    start_.push_back(at);
    hash_.push_back(hash);
  }
  if (has_state_) check_unchanged(h.fd());  // not changed while it was read either
}

void ResultText::check_unchanged(int fd) const {
  io::FileState now;
  if (platform_.file_state(fd, now) != 0 || !(now == state_)) changed(path_);
}

std::string ResultText::line(long number) const {
  if (number < 1 || number > lines()) return "";
  const auto k = static_cast<std::size_t>(number);
  const std::uint64_t from = start_[k - 1];
  std::string text(std::min<std::uint64_t>(start_[k] - from, kMaxLine), '\0');
  Handle h(platform_, path_);
  if (has_state_) check_unchanged(h.fd());
  if (int e = platform_.seek(h.fd(), static_cast<std::int64_t>(from)); e < 0) read_failed(path_, e);
  std::size_t got = 0;
  while (got < text.size()) {
    const std::int64_t n = platform_.read(h.fd(), text.data() + got, text.size() - got);
    if (n < 0) read_failed(path_, n);
    // The file ended early: the text is cut to what arrived, and the hash below decides.
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  text.resize(got);
  std::uint32_t hash = kHashStart;
  for (char c : text) hash = hashed(hash, c);
  if (hash != hash_[k - 1]) changed(path_);
  // The line end comes off only after the hash check, as the stored hash includes it.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return text;
}

}  // namespace plot::serve
