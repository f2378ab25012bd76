// Fuzz target: the free-format and text-field reads over arbitrary file contents.
//
// Input: one plan byte, then the file's bytes. The plan fixes the sequence of reads:
// lists of 0 to 6 values, with and without an end-of-file branch, now and then a text
// field of 8 or 80 characters, until end of file or a failure. The same reads run
// four times: on a normal unit, on a normal unit whose file hands out its bytes a few
// at a time (as a pipe may; so records straddle the reads), on an in-memory unit (the
// scratch file's kind), and with every value taken by the general scan instead of the
// short path for values of the common form. Checked:
//   - the four runs see the same statuses, values, fields and failure (and so leave
//     each unit at the same place for the next read);
//   - a read returns 0, or -1 only when it has an end-of-file branch;
//   - no value read is an infinity or a NaN;
//   - a failure is a read condition (its number, statement READ, the file's name);
//   - after end of file, a read with a branch returns -1 at once and leaves its
//     variables alone, and one without fails with 6405.
#include <bit>
#include <cmath>
#include <cstdint>
#include <set>
#include <span>
#include <string>

#include "fuzz_support.h"
#include "io/free_format_reader.h"
#include "io/platform.h"
#include "io/run_error.h"
#include "io/text_field.h"
#include "io/unit_table.h"

namespace {

constexpr int kUnit = 3;
constexpr float kUntouched = 0.25f;

// Hands out at most `chunk` bytes per read; everything else as the real platform.
class ShortReads final : public io::Platform {
 public:
  explicit ShortReads(std::size_t chunk) : real_(io::posix_platform()), chunk_(chunk) {}
  int open_existing(const std::string& path, io::Access a) override { return real_.open_existing(path, a); }
  int create_new(const std::string& path, io::Access a) override { return real_.create_new(path, a); }
  bool exists(const std::string& path) override { return real_.exists(path); }
  bool is_directory(int h) override { return real_.is_directory(h); }
  std::string full_path(const std::string& path) override { return real_.full_path(path); }
  std::int64_t read(int h, char* buf, std::size_t n) override { return real_.read(h, buf, n < chunk_ ? n : chunk_); }
  int write(int h, const char* buf, std::size_t n) override { return real_.write(h, buf, n); }
  int seek(int h, std::int64_t offset) override { return real_.seek(h, offset); }
  int truncate(int h, std::int64_t offset) override { return real_.truncate(h, offset); }
  int close(int h) override { return real_.close(h); }
  int write_stdout(std::string_view bytes) override { return real_.write_stdout(bytes); }
  int write_stderr(std::string_view bytes) override { return real_.write_stderr(bytes); }

 private:
  io::Platform& real_;
  std::size_t chunk_;
  io::ScopedPlatform installed_{*this};  // last: the first to go
};

bool is_read_condition(int number) {
  static const std::set<int> numbers = {6100, 6101, 6102, 6103, 6104, 6405, 6500, 6501, 6502, 6503, 6504};
  return numbers.count(number) == 1;
}

void check_after_eof(io::UnitTable& units) {
  float v = kUntouched;
  float* const one[] = {&v};
  fuzz::require(io::read_free_format(units, kUnit, one, true) == -1 && v == kUntouched,
                "a read at end of file with a branch must return -1 and change nothing");
  try {
    io::read_free_format(units, kUnit, one, false);
    fuzz::require(false, "a read at end of file without a branch must fail");
  } catch (const io::RunError& e) {
    fuzz::require(e.number == io::err::eof_state, "a read at end of file without a branch must fail with 6405");
  }
}

// Runs the plan's reads on the file and returns what they saw.
std::string run_reads(const std::string& file, unsigned plan, io::UnitKind kind, bool general = false) {
  std::string trace;
  io::UnitTable units;
  units.open(kUnit, file, io::OpenRule::existing, kind);
  static constexpr std::size_t kLengths[] = {2, 0, 6, 1, 3, 2, 6, 0, 1, 2, 5};
  float values[6];
  float* const vars[] = {&values[0], &values[1], &values[2], &values[3], &values[4], &values[5]};
  try {
    // Every read consumes at least one record or meets end of file, so the file's
    // length bounds the loop; the count is a second bound.
    for (unsigned i = 0; i < 100000; ++i) {
      const unsigned step = (plan >> 1) + i;
      const bool branch = ((plan >> (1 + i % 7)) & 1) != 0 || i % 4 == 0;
      int status = 0;
      if (step % 9 == 4) {
        char field[80];
        const std::size_t width = step % 2 ? 8 : 80;
        status = io::read_text_field(units, kUnit, std::span<char>(field, width), branch);
        if (status == 0) trace.append(field, width);
      } else {
        const std::size_t n = kLengths[step % std::size(kLengths)];
        for (float& v : values) v = kUntouched;
        const std::span<float* const> list(vars, n);
        status = general ? io::read_free_format_general(units, kUnit, list, branch)
                         : io::read_free_format(units, kUnit, list, branch);
        for (float v : values) {
          fuzz::require(std::isfinite(v), "a value read must be finite");
          trace += std::to_string(std::bit_cast<std::uint32_t>(v)) + ",";
        }
      }
      trace += '|';
      trace += std::to_string(status);
      trace += '\n';
      fuzz::require(status == 0 || (status == -1 && branch), "a read returns 0, or -1 only with a branch");
      if (status == -1) {
        check_after_eof(units);
        break;
      }
    }
  } catch (const io::RunError& e) {
    fuzz::require(is_read_condition(e.number), "a read fails only with a read condition");
    fuzz::require(e.statement == io::Statement::read && e.file == file, "a read failure names READ and the file");
    trace += 'F';
    trace += std::to_string(e.number);
    trace += '\n';
  }
  return trace;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const std::string file = std::string(fuzz::work_dir()) + "/F";
  const unsigned plan = data[0];
  fuzz::write_file(file, std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));

  const std::string normal = run_reads(file, plan, io::UnitKind::file);
  std::string piecemeal;
  {
    ShortReads few(1 + plan % 37);
    piecemeal = run_reads(file, plan, io::UnitKind::file);
  }
  fuzz::require(piecemeal == normal, "reads handed out a few bytes at a time see the same");
  fuzz::require(run_reads(file, plan, io::UnitKind::memory) == normal, "an in-memory unit reads the same");
  fuzz::require(run_reads(file, plan, io::UnitKind::file, true) == normal, "the general scan reads the same as the short path");
  return 0;
}
