#include "batch/status_record.h"

#include <cinttypes>
#include <cstdio>

#include "batch/disk_writes.h"
#include "batch/field_escape.h"
#include "batch/run_dir.h"
#include "tools/atomic_file.h"
#include "tools/file_bytes.h"
#include "tools/lines.h"
#include "tools/numbers.h"

namespace batch {
namespace {

constexpr std::string_view kStarted = "started";

template <typename T>
bool parse_number(std::string_view text, T& value, int base = 10) {
  const std::optional<T> v = tools::parse_whole<T>(text, base);
  if (v) value = *v;
  return v.has_value();
}

// "result<TAB>NAME<TAB>SIZE<TAB>HASH" as a seal.
std::optional<ResultSeal> parse_seal(std::string_view line) {
  std::string_view fields[4];
  for (std::string_view& f : fields) {
    std::size_t tab = line.find('\t');
    f = line.substr(0, tab);
    line = tab == std::string_view::npos ? std::string_view() : line.substr(tab + 1);
  }
  ResultSeal seal;
  std::optional<std::string> name = unescape_field(fields[1]);
  if (fields[0] != "result" || !line.empty() || !name || name->empty() || !parse_number(fields[2], seal.size) ||
      fields[3].size() != 16 || !parse_number(fields[3], seal.hash, 16))
    return std::nullopt;
  seal.name = *name;
  return seal;
}

}  // namespace

std::uint64_t content_hash(std::string_view bytes) {
  std::uint64_t h = 0xcbf29ce484222325u;
  for (char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
  return h;
}

std::string status_text(const StatusRecord& r) {
  if (r.state == StatusRecord::State::started) return std::string(kStarted) + "\n";
  std::string text = std::to_string(r.exit_status);
  if (r.signal != 0) text += " signal " + std::to_string(r.signal);
  text += "\n";
  if (r.seal) {
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016" PRIx64, r.seal->hash);
    text += "result\t" + escape_field(r.seal->name) + "\t" + std::to_string(r.seal->size) + "\t" + hash + "\n";
  }
  return text;
}

std::optional<StatusRecord> parse_status(std::string_view text) {
  // Every record ends with a line end: a text without one was cut short.
  if (text.empty() || text.back() != '\n') return std::nullopt;
  tools::Lines lines(text);
  std::string_view first;
  if (!lines.next(first)) return std::nullopt;
  StatusRecord r;
  if (first == kStarted) return lines.next(first) ? std::nullopt : std::optional(r);
  r.state = StatusRecord::State::ended;
  std::size_t blank = first.find(' ');
  if (!parse_number(first.substr(0, blank), r.exit_status)) return std::nullopt;
  if (blank != std::string_view::npos) {
    std::string_view rest = first.substr(blank + 1);
    if (rest.substr(0, 7) != "signal " || !parse_number(rest.substr(7), r.signal)) return std::nullopt;
  }
  std::string_view line;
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

std::optional<StatusRecord> recorded_status(const fs::path& dir) {
  std::optional<std::string> text = tools::read_file(dir / kStatusFile);
  if (!text) return std::nullopt;
  std::optional<StatusRecord> r = parse_status(*text);
  // A damaged status file says the task never ended properly.
  return r ? r : std::optional(StatusRecord{});
}

}  // namespace batch
