// Fuzz target: each program's whole run, in this process, on an arbitrary control file
// and table files, with at most one injected platform fault.
//
// Input: a fault byte, an errno byte, then the control file, a NUL byte, table file
// A.GST, and optionally a NUL byte and table file B.GST. The control file is given to
// both programs in turn (as their control files), each in an emptied scratch
// directory. With the fault byte's top bit set, the k-th call of one platform
// operation (open, read, file write or standard output) fails with the chosen errno.
// Checked for every run:
//   - the status is 0 or 1;
//   - standard error is empty or holds exactly one well-formed report whose number
//     and message belong together (two when the injected fault struck the end of a
//     run that had failed already: the second a CLOSE); status 1 always has a
//     report, status 0 only one met when the run ended after the stop (a CLOSE);
//   - standard output is the echoes, then the stop or the end of a failed run;
//   - the result file, when there is one, holds whole lines of the program's layout;
// and by the sanitizers: no out-of-bounds access, no undefined behaviour, no leak.
// Names with a slash are refused, so that a run never touches a file outside the
// scratch directory.
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "drevok/description.h"
#include "fanlir/description.h"
#include "fuzz_support.h"
#include "support/expected_reports.h"
#include "support/fault_platform.h"
#include "tables/frame.h"

namespace {

using testing_support::FaultPlatform;

// Passes every call on, but refuses names with a slash.
class Sandbox final : public io::Platform {
 public:
  explicit Sandbox(io::Platform& inner) : inner_(inner) {}

  int open_existing(const std::string& path, io::Access a) override {
    return allowed(path) ? inner_.open_existing(path, a) : -EACCES;
  }
  int create_new(const std::string& path, io::Access a) override {
    return allowed(path) ? inner_.create_new(path, a) : -EACCES;
  }
  bool exists(const std::string& path) override { return allowed(path) && inner_.exists(path); }
  bool is_directory(int h) override { return inner_.is_directory(h); }
  std::string full_path(const std::string& path) override { return inner_.full_path(path); }
  std::int64_t read(int h, char* buf, std::size_t n) override { return inner_.read(h, buf, n); }
  int write(int h, const char* buf, std::size_t n) override { return inner_.write(h, buf, n); }
  int seek(int h, std::int64_t offset) override { return inner_.seek(h, offset); }
  int truncate(int h, std::int64_t offset) override { return inner_.truncate(h, offset); }
  int close(int h) override { return inner_.close(h); }
  int write_stdout(std::string_view bytes) override { return inner_.write_stdout(bytes); }
  int write_stderr(std::string_view bytes) override { return inner_.write_stderr(bytes); }

 private:
  static bool allowed(const std::string& path) { return path.find('/') == std::string::npos; }
  io::Platform& inner_;
  io::ScopedPlatform installed_{*this};  // last: the first to go
};

struct Layout {
  std::string extension;
  std::string fields;  // per field: its width and decimals, e.g. "84" for 8.4, "A0" for 10.0
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A fixed field: w asterisks, or blanks, an optional minus, digits, a point and exactly
// d digits, with at least one digit in all.
bool valid_field(std::string_view f, int d) {
  if (f.find_first_not_of('*') == std::string_view::npos) return true;
  std::size_t i = f.find_first_not_of(' ');
  if (i == std::string_view::npos) return false;
  if (f[i] == '-') ++i;
  std::size_t digits = 0;
  while (i < f.size() && is_digit(f[i])) ++i, ++digits;
  if (i == f.size() || f[i] != '.') return false;
  ++i;
  if (f.size() - i != static_cast<std::size_t>(d)) return false;
  for (; i < f.size(); ++i)
    if (!is_digit(f[i])) return false;
  return digits + static_cast<std::size_t>(d) > 0;
}

// One result line without its CR LF: a blank, then per field two blanks and the field.
bool valid_line(std::string_view line, const Layout& layout) {
  if (line.empty() || line[0] != ' ') return false;
  std::size_t at = 1;
  for (std::size_t k = 0; k + 1 < layout.fields.size(); k += 2) {
    const int w = layout.fields[k] == 'A' ? 10 : layout.fields[k] - '0';
    const int d = layout.fields[k + 1] - '0';
    if (line.substr(at, 2) != "  ") return false;
    if (!valid_field(line.substr(at + 2, static_cast<std::size_t>(w)), d)) return false;
    at += 2 + static_cast<std::size_t>(w);
  }
  return at == line.size();
}

std::size_t line_length(const Layout& layout) {
  std::size_t n = 1;
  for (std::size_t k = 0; k < layout.fields.size(); k += 2) n += 2 + (layout.fields[k] == 'A' ? 10 : 8);
  return n + 2;
}

// Takes one well-formed report off the front of `err` and returns its statement
// ("READ", ...) or "MATH"; aborts when there is none.
std::string take_report(std::string_view& err) {
  const std::string_view head = "\r\nrun-time error ";
  fuzz::require(err.substr(0, head.size()) == head, "a report starts with CR LF and \"run-time error \"");
  std::string_view rest = err.substr(head.size());
  fuzz::require(rest.size() > 5 && (rest[0] == 'F' || rest[0] == 'M'), "class letter F or M");
  for (std::size_t i = 1; i <= 4; ++i) fuzz::require(is_digit(rest[i]), "four digits");
  const int number = std::stoi(std::string(rest.substr(1, 4)));
  const char cls = rest[0];
  rest.remove_prefix(5);
  const std::size_t first_end = rest.find("\r\n");
  fuzz::require(first_end != std::string_view::npos, "the first line of a report ends with CR LF");
  const std::string_view first = rest.substr(0, first_end);
  rest.remove_prefix(first_end + 2);
  fuzz::require(rest.substr(0, 2) == "- ", "the message line starts with \"- \"");
  const std::size_t text_end = rest.find("\r\n");
  fuzz::require(text_end != std::string_view::npos, "the message line ends with CR LF");
  const std::string_view text = rest.substr(2, text_end - 2);
  err = rest.substr(text_end + 2);
  if (cls == 'M') {
    fuzz::require(first == ": MATH", "an arithmetic fault names MATH");
    fuzz::require((number == 6101 && text == "floating-point error: invalid") ||
                      (number == 6103 && text == "floating-point error: divide by zero") ||
                      (number == 6104 && text == "floating-point error: overflow") ||
                      (number == 6201 && text == "sqrt: DOMAIN error"),
                  "an arithmetic fault's number and message belong together");
    return "MATH";
  }
  const auto& messages = testing_support::error_messages();
  const auto message = messages.find(number);
  fuzz::require(message != messages.end(), "a report number the programs can meet");
  fuzz::require(text == message->second, "the message belongs to the number");
  fuzz::require(first.size() >= 4 && first.substr(0, 2) == ": " && first.back() == ')', "\": STATEMENT(file)\"");
  const std::size_t paren = first.find('(');
  fuzz::require(paren != std::string_view::npos, "\"(\" after the statement");
  const std::string statement(first.substr(2, paren - 2));
  fuzz::require(statement == "OPEN" || statement == "READ" || statement == "WRITE" || statement == "REWIND" ||
                    statement == "CLOSE",
                "a known statement");
  return statement;
}

// Standard output: echoes of 12 characters, each ended by the next one's CR LF, then
// the rest, which is returned along with the number of echoes.
std::string_view after_echoes(std::string_view out, int& echoes) {
  echoes = 0;
  for (;;) {
    const std::size_t sep = echoes ? 2 : 0;
    if (echoes && out.substr(0, 2) != "\r\n") break;
    if (out.size() < sep + 12) break;
    const std::string_view name = out.substr(sep, 12);
    if (name.find_first_of("\r\n") != std::string_view::npos) break;
    const std::string_view next = out.substr(sep + 12);
    if (!next.empty() && next.substr(0, 2) != "\r\n") break;
    out.remove_prefix(sep + 12);
    ++echoes;
  }
  return out;
}

void check_run(int status, const FaultPlatform& fp, const Layout& layout, bool injected, bool console_fault) {
  fuzz::require(status == 0 || status == 1, "exit status 0 or 1");
  // One report, or with an injected fault that struck while the end of the run closed
  // the units after a failure, a second one for that CLOSE.
  std::string_view err = fp.err();
  std::vector<std::string> statements;
  std::vector<std::string_view> reports;
  while (!err.empty()) {
    const std::string_view before = err;
    statements.push_back(take_report(err));
    reports.push_back(before.substr(0, before.size() - err.size()));
  }
  fuzz::require(statements.size() <= (injected ? 2u : 1u), "one report per failure, each failure reported once");
  if (statements.size() == 2)
    fuzz::require(statements[1] == "CLOSE" && reports[0] != reports[1], "a second report is a different CLOSE");
  fuzz::require(status == 0 || !statements.empty(), "status 1 comes with a report");
  fuzz::require(status == 1 || statements.empty() || (statements.size() == 1 && statements[0] == "CLOSE"),
                "after the stop only a CLOSE is reported");

  int echoes = 0;
  const std::string_view rest = after_echoes(fp.out(), echoes);
  const std::string crlf = echoes ? "\r\n" : "";
  const std::string& stop = testing_support::kStopMessage;
  const std::string normal = crlf + stop + crlf;
  if (status == 0 && fp.err().empty()) {
    fuzz::require(rest == normal, "a normal run ends with the stop");
  } else if (status == 0) {
    fuzz::require(rest == normal || rest == crlf + stop, "a run failing after the stop has the stop message");
  } else if (console_fault || statements.size() == 2) {
    // A broken console drops bytes; a failure while the units are closed stops the
    // end of the run before the console's close.
    fuzz::require(rest.empty() || rest == crlf, "a failed run ends its echo line at most");
  } else {
    fuzz::require(rest == crlf, "a failed run ends its echo line");
  }

  const std::size_t length = line_length(layout);
  for (const auto& e : std::filesystem::directory_iterator(".")) {
    const std::string name = e.path().filename().string();
    if (name.size() < 4 || name.compare(name.size() - 4, 4, layout.extension) != 0) continue;
    std::ifstream f(e.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    fuzz::require(bytes.size() % length == 0, "the result file holds whole lines");
    for (std::size_t at = 0; at < bytes.size(); at += length) {
      const std::string_view line = std::string_view(bytes).substr(at, length);
      fuzz::require(line.substr(length - 2) == "\r\n", "every result line ends with CR LF");
      fuzz::require(valid_line(line.substr(0, length - 2), layout), "every result line has the layout");
    }
  }
}

const FaultPlatform::Op kOps[] = {FaultPlatform::Op::open, FaultPlatform::Op::read, FaultPlatform::Op::write,
                                  FaultPlatform::Op::out};
const int kErrors[] = {ENOSPC, EACCES, EIO, EFBIG, EAGAIN, ENOMEM, EMFILE, ENOENT, EPIPE, EDQUOT, EROFS, EEXIST};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const unsigned fault = data[0];
  const unsigned error = data[1];
  std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
  const std::size_t nul1 = rest.find('\0');
  const std::string_view control = rest.substr(0, nul1);
  std::string_view a, b;
  bool has_b = false;
  if (nul1 != std::string_view::npos) {
    a = rest.substr(nul1 + 1);
    if (const std::size_t nul2 = a.find('\0'); nul2 != std::string_view::npos) {
      b = a.substr(nul2 + 1);
      a = a.substr(0, nul2);
      has_b = true;
    }
  }

  for (int which = 0; which < 2; ++which) {
    fuzz::InWorkDir here;
    const tables::Description& program = which == 0 ? drevok::description() : fanlir::description();
    fuzz::write_file(program.control_file, control);
    fuzz::write_file("A.GST", a);
    if (has_b) fuzz::write_file("B.GST", b);

    FaultPlatform fp;
    const bool injected = (fault & 0x80) != 0;
    const FaultPlatform::Op op = kOps[(fault >> 5) & 3];
    if (injected) fp.fail(op, static_cast<int>(fault & 0x1f) + 1, kErrors[error % std::size(kErrors)]);
    int status = 0;
    {
      Sandbox sandbox(fp);
      status = tables::run_frame(program);
    }
    const Layout layout{program.extension, which == 0 ? "8484848484" : "8484A0"};
    check_run(status, fp, layout, injected, injected && op == FaultPlatform::Op::out);
  }
  return 0;
}
