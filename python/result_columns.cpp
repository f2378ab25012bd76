#include "python/result_columns.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <thread>

#include "drevok/threshold_search.h"
#include "io/platform.h"
#include "plot/result_file.h"
#include "tools/failure.h"
#include "tools/file_bytes.h"
#include "tools/input_file.h"
#include "tools/lines.h"
#include "tools/run_failure.h"

namespace gstpy {
namespace {

// Lines below which one thread reads the whole file.
constexpr std::size_t kLinesPerThread = 100000;
// Bytes of the shortest result line, its LF included: a bound of the lines of a text.
constexpr std::size_t kShortestLine = 34;
constexpr std::size_t kMaxThreads = 8;

// The bytes of a file: mapped, or read into memory where it cannot be mapped. The
// handle the platform opens is a descriptor: the module runs on the real platform.
class FileBytes {
 public:
  explicit FileBytes(const std::string& path) {
    const int fd = tools::open_for_reading(path);
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
      void* p = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
      if (p != MAP_FAILED) {
        map_ = p;
        bytes_ = std::string_view(static_cast<const char*>(p), static_cast<std::size_t>(st.st_size));
      }
    }
    const int read = map_ ? 0 : tools::read_to_end(fd, held_);
    io::platform().close(fd);
    if (read < 0) tools::fail(path, std::string("cannot read: ") + std::strerror(-read));
    if (!map_) bytes_ = held_;
  }
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;
  ~FileBytes() {
    if (map_) ::munmap(map_, bytes_.size());
  }
  std::string_view bytes() const noexcept { return bytes_; }

 private:
  void* map_ = nullptr;
  std::string held_;
  std::string_view bytes_;
};

// One thread's share: whole lines, parsed into columns of its own, and where its first
// failure lies.
struct Piece {
  std::string_view text;
  ResultColumns part;
  long lines = 0;                         // lines parsed
  std::optional<tools::Failure> failure;  // line relative to the piece, from 1
};

// Splits the text into at most n pieces that end at line ends.
std::vector<Piece> split(std::string_view text, std::size_t n) {
  std::vector<Piece> pieces;
  while (!text.empty()) {
    std::size_t end = text.size();
    if (pieces.size() + 1 < n) {
      const std::size_t lf = text.find('\n', text.size() / (n - pieces.size()));
      end = lf == std::string_view::npos ? text.size() : lf + 1;
    }
    Piece piece;
    piece.text = text.substr(0, end);
    pieces.push_back(std::move(piece));
    text.remove_prefix(end);
  }
  return pieces;
}

// Parses the piece's lines into its columns, of the file's kind; the first failure is
// kept with the piece.
void parse_piece(const std::string& path, plot::ResultKind kind, int count, Piece& piece) {
  ResultColumns& c = piece.part;
  const std::size_t room = piece.text.size() / kShortestLine + 1;
  for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
    c.value[i].reserve(room);
    c.stars[i].reserve(room);
    c.marker[i].reserve(room);
  }
  plot::ResultLine line{};
  try {
    tools::Lines lines(piece.text);
    for (std::string_view text; lines.next(text);) {
      ++piece.lines;
      plot::read_result_line(path, text, piece.lines, line);
      plot::check_result_kind(path, piece.lines, kind, line.kind);
      for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
        const float v = line.stars[i] ? std::numeric_limits<float>::quiet_NaN() : line.value[i];
        c.value[i].push_back(v);
        c.stars[i].push_back(line.stars[i]);
        c.marker[i].push_back(i >= 2 && kind == plot::ResultKind::levels && v == drevok::kNoLevel);
      }
    }
  } catch (const tools::Failure& f) {
    piece.failure = f;
  }
}

// The pieces' columns one after the other.
template <class T>
std::vector<T> joined(std::vector<Piece>& pieces, std::array<std::vector<T>, 5> ResultColumns::*column, std::size_t i) {
  if (pieces.size() == 1) return std::move((pieces[0].part.*column)[i]);
  std::vector<T> all;
  for (Piece& p : pieces) {
    const std::vector<T>& part = (p.part.*column)[i];
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

}  // namespace

ResultColumns read_result_columns(const std::string& path) {
  try {
    const FileBytes file(path);
    const std::string_view text = file.bytes();
    if (text.empty()) plot::fail_empty_result_file(path);
    ResultColumns c;
    plot::ResultLine first{};
    tools::Lines lines(text);
    std::string_view line;
    lines.next(line);
    plot::read_result_line(path, line, 1, first);
    c.kind = first.kind;
    c.count = first.count;

    const std::size_t threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, kMaxThreads);
    const std::size_t most_lines = text.size() / kShortestLine + 1;
    std::vector<Piece> pieces = split(text, std::clamp<std::size_t>(most_lines / kLinesPerThread, 1, threads));
    std::vector<std::thread> helpers;
    for (std::size_t k = 1; k < pieces.size(); ++k)
      helpers.emplace_back(parse_piece, std::cref(path), c.kind, c.count, std::ref(pieces[k]));
    parse_piece(path, c.kind, c.count, pieces[0]);
    for (std::thread& t : helpers) t.join();

    long before = 0;
    for (const Piece& p : pieces) {
      if (p.failure) throw tools::Failure{p.failure->file, before + p.failure->line, p.failure->what};
      before += p.lines;
    }
    for (std::size_t i = 0; i < static_cast<std::size_t>(c.count); ++i) {
      c.value[i] = joined(pieces, &ResultColumns::value, i);
      c.stars[i] = joined(pieces, &ResultColumns::stars, i);
      c.marker[i] = joined(pieces, &ResultColumns::marker, i);
    }
    return c;
  } catch (const tools::Failure& f) {
    throw tools::RunFailure{f.file, f.line, "", f.what, ""};
  }
}

}  // namespace gstpy
