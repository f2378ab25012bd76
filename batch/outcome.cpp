/*
 * Writes and reads the status file of a run directory and decides from it where a task stands.
 * record_start and record_end write the record through status_text; judge reads it back through
 * recorded_status and parse_status, then compares the result file with the sealed size and hash.
 * unfinished_tasks and tally both classify by judge, so a resume and the counts agree on what is
 * done.
 */
#include "batch/outcome.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cinttypes>
#include <cstdio>

#include "batch/control_names.h"
#include "batch/files.h"
#include "batch/run_dir.h"
#include "tools/failure.h"
#include "tools/lines.h"
#include "tools/numbers.h"

namespace batch {
namespace {

constexpr std::string_view kStarted = "started";

// Leaves value as it was when the text does not parse.
template <typename T>
bool parse_number(std::string_view text, T& value, int base = 10) {
  const std::optional<T> v = tools::parse_whole<T>(text, base);
  if (v) value = *v;
  return v.has_value();
}

// "result<TAB>NAME<TAB>SIZE<TAB>HASH" as a seal.
std::optional<ResultSeal> parse_seal(std::string_view line) {
  // Each turn cuts one field off the front of line. When the tabs run out the remaining fields
  // come out empty, and text left over after the fourth field makes the seal invalid.
  std::string_view fields[4];
  for (std::string_view& f : fields) {
    std::size_t tab = line.find('\t');
    f = line.substr(0, tab);
    line = tab == std::string_view::npos ? std::string_view() : line.substr(tab + 1);
  }
  ResultSeal seal;
  std::optional<std::string> name = unescape_field(fields[1]);
  if (fields[0] != "result" || !line.empty() || !name || name->empty() || !parse_number(fields[2], seal.size) ||
      !parse_number(fields[3], seal.hash, 16))
    return std::nullopt;
  seal.name = *name;
  return seal;
}

// The name of the result file that dir's control file gives, or "" when it has none.
std::string result_named_in(const fs::path& dir, const Manifest& m) {
  std::optional<std::string> control = tools::read_file(dir / m.kind().control_file);
  return control ? result_name(*control, m.kind().extension) : std::string();
}

}  // namespace

std::uint64_t content_hash(std::string_view bytes) {
  std::uint64_t h = 0xcbf29ce484222325u;
  // The cast matters where char is signed: a byte such as 0xFF would otherwise widen to a 64-bit
  // value with all high bits set and give another hash. The product wraps modulo 2^64.
  for (char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
  return h;
}

std::string status_text(const StatusRecord& r) {
  if (r.state == StatusRecord::State::started) return std::string(kStarted) + "\n";
  std::string text = std::to_string(r.exit_status);
  if (r.signal != 0) text += " signal " + std::to_string(r.signal);
  text += "\n";
  if (r.seal) {
    // Sixteen hex digits and the closing null.
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016" PRIx64, r.seal->hash);
    text += "result\t" + escape_field(r.seal->name) + "\t" + std::to_string(r.seal->size) + "\t" + hash + "\n";
  }
  return text;
}

std::optional<StatusRecord> parse_status(std::string_view text) {
  tools::Lines lines(text);
  std::string_view first;
  if (!lines.next(first)) return std::nullopt;
  StatusRecord r;
  // The word must stand alone; a further line makes the record invalid.
  if (first == kStarted) return lines.next(first) ? std::nullopt : std::optional(r);
  r.state = StatusRecord::State::ended;
  // For "137 signal 9" the blank is at 3: the exit status is 137, the rest is "signal 9", and its
  // text from position 7 gives signal 9. Without a blank the whole line is the exit status.
  std::size_t blank = first.find(' ');
  if (!parse_number(first.substr(0, blank), r.exit_status)) return std::nullopt;
  if (blank != std::string_view::npos) {
    std::string_view rest = first.substr(blank + 1);
    if (rest.substr(0, 7) != "signal " || !parse_number(rest.substr(7), r.signal)) return std::nullopt;
  }
  std::string_view line;
  // A second line must be a seal, is allowed only with exit status 0, and must be the last.
  if (lines.next(line)) {
    r.seal = parse_seal(line);
    if (!r.seal || r.exit_status != 0 || lines.next(line)) return std::nullopt;
  }
  return r;
}

void write_status(const fs::path& dir, const StatusRecord& r) {
  tools::write_file_atomically(dir / kStatusFile, status_text(r), /*durable=*/false);
}

void record_start(const fs::path& dir) { write_status(dir, StatusRecord{}); }

void record_end(const fs::path& dir, const StatusRecord& r) {
  if (r.seal) sync_to_disk(dir / r.seal->name);
  write_status(dir, r);
}

void sync_file_system(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) tools::fail(path.string(), std::strerror(errno));
  const bool synced = ::syncfs(fd) == 0;
  // Kept before the close, which may set errno itself.
  const int e = errno;
  ::close(fd);
  if (!synced) tools::fail(path.string(), std::string("cannot flush to the disk: ") + std::strerror(e));
}

std::optional<StatusRecord> recorded_status(const fs::path& dir) {
  std::optional<std::string> text = tools::read_file(dir / kStatusFile);
  if (!text) return std::nullopt;
  // A default record has the state started, so judge calls the task unfinished and
  // unfinished_tasks lists it again.
  std::optional<StatusRecord> r = parse_status(*text);
  // A damaged status file says the task never ended properly.
  return r ? r : std::optional(StatusRecord{});
}

Verdict judge(const fs::path& dir, const Manifest& m) {
  Verdict v;
  v.record = recorded_status(dir);
  // A task that never ended has no result to speak of.
  if (!v.record || v.record->state == StatusRecord::State::started) {
    v.state = v.record ? TaskState::unfinished : TaskState::not_run;
    return v;
  }
  // A record without a seal, as for a failed task, names no result, so the name comes from the
  // control file in the run directory.
  v.result = v.record && v.record->seal ? v.record->seal->name : result_named_in(dir, m);
  std::optional<std::string> bytes;
  if (!v.result.empty()) bytes = tools::read_file(dir / v.result);
  v.has_result = bytes.has_value();
  // The exit status decides first: a failed task stays failed whether or not a result file is
  // there. For status 0 the size is compared before the hash, so a file of another length is
  // refused without hashing it. Without a seal, a readable file is enough.
  if (v.record->exit_status != 0) v.state = TaskState::failed;
  else if (!bytes) v.state = TaskState::result_lost;
  else if (v.record->seal && (bytes->size() != v.record->seal->size || content_hash(*bytes) != v.record->seal->hash))
    v.state = TaskState::result_lost;
  else v.state = TaskState::done, v.bytes = std::move(*bytes);
  return v;
}

// Failed tasks are listed as well as those pending, so a resume runs them again.
std::vector<std::size_t> unfinished_tasks(const fs::path& outdir, const Manifest& m) {
  std::vector<std::size_t> tasks;
  for (std::size_t k = 1; k <= m.controls.size(); ++k)
    if (judge(run_dir(outdir, k), m).state != TaskState::done) tasks.push_back(k);
  return tasks;
}

// A line holding nothing but CRs counts as empty: "a", a lone CR and "b" on three lines give "a
// b".
std::string fold_report(std::string_view text) {
  std::string out;
  tools::Lines lines(text);
  for (std::string_view line; lines.next(line);) {
    std::string kept;
    for (char c : line)
      if (c != '\r') kept += c;
    if (kept.empty()) continue;
    if (!out.empty()) out += ' ';
    out += kept;
  }
  return out;
}

// Reads and hashes the sealed results anew on each call, so its cost grows with their size.
Tally tally(const fs::path& outdir, const Manifest& m) {
  Tally t;
  for (std::size_t k = 1; k <= m.controls.size(); ++k) t.add(judge(run_dir(outdir, k), m).state);
  return t;
}

std::string tally_line(const Tally& t) {
  return std::to_string(t.done + t.failed + t.pending) + " tasks: " + std::to_string(t.done) + " done, " +
         std::to_string(t.failed) + " failed, " + std::to_string(t.pending) + " pending";
}

}  // namespace batch
