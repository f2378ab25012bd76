#include "results/result_columns.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <exception>
#include <limits>
#include <optional>
#include <string_view>
#include <thread>

#include "io/platform.h"
#include "results/line_shape.h"
#include "results/reading_threads.h"
#include "results/result_file.h"
#include "tools/failure.h"
#include "tools/file_bytes.h"
#include "tools/input_file.h"
#include "tools/lines.h"
#include "tools/run_failure.h"
#include "tools/usable_cpus.h"

namespace results {
namespace {

// Bytes of the shortest result line, its LF included: a bound of the lines of a text.
constexpr std::size_t kShortestLine = 34;

// The bytes of a file: mapped, or read into memory where it cannot be mapped. The
// handle the platform opens is a descriptor: the module runs on the real platform.
class FileBytes {
 public:
  explicit FileBytes(const std::string& path) {
    const int fd = tools::open_for_reading(path);
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
      void* p = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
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

// Where the rows of the columns are written: the columns' memory, taken once; the
// columns that can hold the program's marker (bit i for column i), and the marker.
struct Rows {
  std::array<float*, tables::kMaxColumns> value{};
  std::array<std::uint8_t*, tables::kMaxColumns> stars{}, marker{}, missing{};
  std::size_t count = 0;
  std::uint32_t marked = 0;
  float marker_value = 0.0f;
};

// Row k from a line's values and asterisk flags: NaN for asterisks, the marker where the
// program wrote it; the column count and the marked columns (rows.marked) constants for
// the compiler.
template <std::size_t N, std::uint32_t Marked>
inline void store(const Rows& rows, std::size_t k, const float* values, const bool* stars) {
  for (std::size_t i = 0; i < N; ++i) {
    const float v = stars[i] ? std::numeric_limits<float>::quiet_NaN() : values[i];
    const bool marked = (Marked >> i) & 1u;
    const bool marker = marked && v == rows.marker_value;
    rows.value[i][k] = v;
    rows.stars[i][k] = stars[i];
    if (marked) rows.marker[i][k] = marker;
    rows.missing[i][k] = stars[i] || marker;
  }
}

// No field of asterisks: a line of the plain form.
constexpr bool kNoStars[tables::kMaxColumns] = {};

// One thread's share: whole lines, the rows they go to, and how its reading ended.
struct Piece {
  std::string_view text;
  std::size_t first = 0;   // its first line's row
  std::size_t lines = 0;   // its lines
  std::size_t stride = 0;  // bytes of each of its lines, line end included; 0: lines cut at LF
  bool irregular = false;  // a line is not `stride` bytes: the file is cut again at LF
  std::optional<tools::Failure> failure;
  std::exception_ptr trouble;  // anything else thrown (memory): thrown on by the caller
};

// What every piece reads by: the file, its program, its line shape and the rows.
struct Reading {
  const std::string& path;
  const tables::Description& program;
  const LineShape& shape;
  Rows rows;
};

// Reads a line of the shape's length into row k of the rows when it has the plain form.
template <std::size_t N, std::uint32_t Marked>
bool read_plain(const LineShape& shape, const Rows& rows, const char* text, std::size_t readable, std::size_t k) {
  float v[tables::kMaxColumns];
  if (!parse_plain_result_line(text, readable, shape, v)) return false;
  store<N, Marked>(rows, k, v, kNoStars);
  return true;
}

// Runs body.template operator()<N, Marked>() with N, the file's column count, and
// Marked, its marked columns, as constants: the marked columns decided from column I on.
template <std::size_t N, std::size_t I = 0, std::uint32_t Marked = 0, class Body>
decltype(auto) with_marked(std::uint32_t marked, Body&& body) {
  if constexpr (I == N) {
    return body.template operator()<N, Marked>();
  } else {
    if ((marked >> I) & 1u) return with_marked<N, I + 1, Marked | (1u << I)>(marked, body);
    return with_marked<N, I + 1, Marked>(marked, body);
  }
}

template <class Body>
decltype(auto) with_layout(const Rows& rows, Body&& body) {
  static_assert(tables::kMaxColumns == 5, "a case for each column count");
  switch (rows.count) {
    case 1: return with_marked<1>(rows.marked, body);
    case 2: return with_marked<2>(rows.marked, body);
    case 3: return with_marked<3>(rows.marked, body);
    case 4: return with_marked<4>(rows.marked, body);
    default: assert(rows.count == 5); return with_marked<5>(rows.marked, body);
  }
}

// As above, for a file of any program.
bool read_plain(const Reading& r, const char* text, std::size_t readable, std::size_t k) {
  return with_layout(r.rows, [&]<std::size_t N, std::uint32_t Marked>() {
    return read_plain<N, Marked>(r.shape, r.rows, text, readable, k);
  });
}

// Reads the line of row k as read_result_file reads it, failing as it fails.
void read_checked(const Reading& r, std::string_view text, std::size_t k, ResultLine& line) {
  const auto number = static_cast<long>(k + 1);
  read_result_line(r.path, text, number, line);
  check_result_program(r.path, number, r.program, *line.program);
  with_layout(r.rows, [&]<std::size_t N, std::uint32_t Marked>() {
    store<N, Marked>(r.rows, k, line.value.data(), line.stars.data());
  });
}

// Lines all `stride` bytes long, the file's last one maybe without its line end. A line
// that is not (a line end elsewhere, a CR of its own) leaves the piece irregular, unread
// on, before it is taken for anything: its text and number may be other than Lines
// gives.
template <std::size_t N, std::uint32_t Marked>
void read_strided(const Reading& r, Piece& piece, ResultLine& line) {
  const std::size_t length = r.shape.length;
  const bool cr = piece.stride == length + 2;
  const char* p = piece.text.data();
  const char* const end = p + piece.text.size();
  for (std::size_t j = 0; j < piece.lines; ++j, p += piece.stride) {
    const bool ended = p + length == end || (p[piece.stride - 1] == '\n' && (!cr || p[length] == '\r'));
    if (ended && read_plain<N, Marked>(r.shape, r.rows, p, static_cast<std::size_t>(end - p), piece.first + j)) continue;
    const std::string_view text(p, length);
    // (One search for each character: find_first_of searches the set at every column.)
    if (!ended || text.find('\r') != std::string_view::npos || text.find('\n') != std::string_view::npos) {
      piece.irregular = true;
      return;
    }
    read_checked(r, text, piece.first + j, line);
  }
}

// Reads the piece's lines into their rows; the first failure is kept with the piece.
void read_piece(const Reading& r, Piece& piece) {
  ResultLine line{};
  try {
    if (piece.stride != 0) {
      with_layout(r.rows, [&]<std::size_t N, std::uint32_t Marked>() { read_strided<N, Marked>(r, piece, line); });
      return;
    }
    tools::Lines lines(piece.text);
    std::size_t k = piece.first;
    const char* const end = piece.text.data() + piece.text.size();
    for (std::string_view text; lines.next(text); ++k) {
      const auto readable = static_cast<std::size_t>(end - text.data());
      if (text.size() != r.shape.length || !read_plain(r, text.data(), readable, k)) read_checked(r, text, k, line);
    }
  } catch (const tools::Failure& f) {
    piece.failure = f;
  } catch (...) {
    piece.trouble = std::current_exception();
  }
}

// The number of pieces for a text of so many lines at most. The CPUs are asked for only
// when the text has lines for more than one piece.
std::size_t piece_count(std::size_t most_lines, const Cut& cut) {
  assert(cut.lines_per_piece >= 1);
  const std::size_t wanted = most_lines / cut.lines_per_piece;
  if (wanted <= 1) return 1;
  return std::min(wanted, cut.most_pieces != 0 ? cut.most_pieces : reading_threads(io::platform()));
}

// The text as lines of the first line's length and line end, in pieces of whole lines;
// none when its size rules that out.
std::vector<Piece> strided_pieces(std::string_view text, std::size_t length, const Cut& cut) {
  const std::string_view after = text.substr(length);
  const std::size_t stride = after.starts_with("\n") ? length + 1 : after.starts_with("\r\n") ? length + 2 : 0;
  if (stride == 0 && !after.empty()) return {};
  const std::size_t ends = stride == 0 ? 1 : text.size() / stride;
  const std::size_t part = stride == 0 ? text.size() : text.size() % stride;
  if (part != 0 && part != length) return {};
  const std::size_t lines = ends + (part != 0 && stride != 0);
  const std::size_t n = piece_count(lines, cut);
  std::vector<Piece> pieces(n);
  for (std::size_t k = 0; k < n; ++k) {
    Piece& piece = pieces[k];
    piece.first = lines * k / n;
    piece.lines = lines * (k + 1) / n - piece.first;
    piece.stride = std::max(stride, length + 1);
    piece.text = text.substr(piece.first * piece.stride, piece.lines * piece.stride);
  }
  return pieces;
}

// The text in pieces that end at line ends, each with its lines counted.
std::vector<Piece> line_pieces(std::string_view text, const Cut& cut) {
  const std::size_t n = piece_count(text.size() / kShortestLine + 1, cut);
  std::vector<Piece> pieces;
  std::size_t first = 0;
  while (!text.empty()) {
    std::size_t end = text.size();
    if (pieces.size() + 1 < n) {
      const std::size_t lf = text.find('\n', text.size() / (n - pieces.size()));
      end = lf == std::string_view::npos ? text.size() : lf + 1;
    }
    Piece piece;
    piece.text = text.substr(0, end);
    piece.first = first;
    piece.lines = static_cast<std::size_t>(std::count(piece.text.begin(), piece.text.end(), '\n')) +
                  (piece.text.back() != '\n');
    first += piece.lines;
    pieces.push_back(std::move(piece));
    text.remove_prefix(end);
  }
  return pieces;
}

// Sizes the columns for the pieces' lines and reads the pieces on the reading threads. Throws
// the failure of the first piece that failed; false when a piece before it, or that
// piece, turned out irregular.
bool read_pieces(const std::string& path, std::vector<Piece>& pieces, ResultColumns& c) {
  const std::size_t lines = pieces.back().first + pieces.back().lines;
  const tables::Description& program = *c.program;
  Reading r{path, program, result_shape(program), {}};
  r.rows.count = static_cast<std::size_t>(c.count);
  r.rows.marker_value = program.marker;
  for (std::size_t i = 0; i < r.rows.count; ++i) {
    const bool marked = program.columns[i].marked;
    for (auto* column : {&c.stars[i], &c.marker[i], &c.missing[i]}) column->clear();
    c.value[i].clear();
    c.value[i].resize(lines);
    c.stars[i].resize(lines);
    c.missing[i].resize(lines);
    c.marker[i].resize(marked ? lines : 0);
    r.rows.value[i] = c.value[i].data();
    r.rows.stars[i] = c.stars[i].data();
    r.rows.marker[i] = c.marker[i].data();
    r.rows.marked |= marked ? 1u << i : 0u;
    r.rows.missing[i] = c.missing[i].data();
  }
  // The kept threads work on this thread's platform, handed to them.
  run_on_reading_threads(pieces.size(), io::run_on(io::platform(), [&](std::size_t k) { read_piece(r, pieces[k]); }));
  for (const Piece& p : pieces) {
    if (p.trouble) std::rethrow_exception(p.trouble);
    if (p.irregular) return false;
    if (p.failure) throw *p.failure;
  }
  return true;
}

}  // namespace

std::size_t reading_threads(io::Platform& platform) {
  constexpr std::size_t kMaxThreads = kMostReadingThreads + 1;  // the kept threads and the caller
  return std::min<std::size_t>(tools::usable_cpus(platform), kMaxThreads);
}

ResultColumns read_result_columns(const std::string& path, const Cut& cut) {
  try {
    const FileBytes file(path);
    const std::string_view text = file.bytes();
    if (text.empty()) fail_empty_result_file(path);
    ResultColumns c;
    ResultLine first{};
    tools::Lines lines(text);
    std::string_view line;
    lines.next(line);
    read_result_line(path, line, 1, first);
    c.program = first.program;
    c.count = first.count;
    // Lines all alike, as the programs write them, are found by their place; any other
    // file is cut at its line ends.
    std::vector<Piece> pieces = strided_pieces(text, line.size(), cut);
    if (pieces.empty() || !read_pieces(path, pieces, c)) {
      pieces = line_pieces(text, cut);
      read_pieces(path, pieces, c);
    }
    return c;
  } catch (const tools::Failure& f) {
    throw tools::RunFailure{f.file, f.line, "", f.what, ""};
  }
}

}  // namespace results
