/*
 * Turns a task's status record into text and back, and keeps that text in the run directory's
 * status file. status_text and parse_status must agree on the layout: first "started" or the exit
 * status, then the seal, the inputs and the place as tab-separated lines in that order.
 * record_start and record_end both go through write_status, which replaces the file as a whole,
 * and recorded_status reads it back. A seal made here is checked later by seal_matches against the
 * bytes then in the result file.
 */
#include "batch/status_record.h"

#include <cinttypes>
#include <cstdio>
#include <iterator>

#include "batch/disk_writes.h"
#include "batch/field_escape.h"
#include "batch/run_dir.h"
#include "tools/atomic_file.h"
#include "tools/file_bytes.h"
#include "tools/lines.h"
#include "tools/numbers.h"
#include "tools/sha256.h"

namespace batch {
namespace {

constexpr std::string_view kStarted = "started";

// Leaves value untouched when the text is not wholly a number, so a caller must look at the return
// value.
template <typename T>
bool parse_number(std::string_view text, T& value, int base = 10) {
  const std::optional<T> v = tools::parse_whole<T>(text, base);
  if (v) value = *v;
  return v.has_value();
}

// The tab-separated fields of a line; nullopt for a field that fails to unescape.
std::optional<std::vector<std::string>> fields_of(std::string_view line) {
  std::vector<std::string> fields;
  for (;;) {
    // The line is split before its fields are unescaped, so a tab that unescaping yields stays
    // inside its field. "a<TAB><TAB>b" gives three fields, the middle one empty, and an empty line
    // gives one empty field.
    const std::size_t tab = line.find('\t');
    std::optional<std::string> f = unescape_field(line.substr(0, tab));
    if (!f) return std::nullopt;
    fields.push_back(std::move(*f));
    if (tab == std::string_view::npos) return fields;
    line.remove_prefix(tab + 1);
  }
}

// Capital digits are refused: a hash is compared as text, and legacy_hash writes small letters.
bool is_hex(std::string_view text, std::size_t digits) {
  return text.size() == digits && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// "result<TAB>NAME<TAB>SIZE<TAB>HASH" as a seal.
std::optional<ResultSeal> parse_seal(const std::vector<std::string>& f) {
  ResultSeal seal;
  // Both hash lengths are let through because seal_matches picks the hash function by length: 16
  // digits for legacy_hash, 64 for content_hash.
  if (f.size() != 4 || f[0] != "result" || f[1].empty() || !parse_number(f[2], seal.size) ||
      !(is_hex(f[3], 16) || is_hex(f[3], 64)))
    return std::nullopt;
  seal.name = f[1], seal.hash = f[3];
  return seal;
}

// In the order of RunInput::Kind: parse_input casts an index here to a Kind and status_text casts
// a Kind back to an index, so a new kind must be added at the same place in both.
constexpr std::string_view kKinds[] = {"control", "table", "program"};

// "control|table<TAB>PATH<TAB>HASH" or "program<TAB>PATH<TAB>HASH<TAB>VERSION".
std::optional<RunInput> parse_input(const std::vector<std::string>& f) {
  for (std::size_t k = 0; k < std::size(kKinds); ++k) {
    if (f.empty() || f[0] != kKinds[k]) continue;
    RunInput in{static_cast<RunInput::Kind>(k), {}, {}, {}};
    const std::size_t want = in.kind == RunInput::Kind::program ? 4 : 3;
    // Once the kind's word matches, a bad field count, a relative path or a malformed hash refuses
    // the line at once.
    if (f.size() != want || f[1].empty() || f[1][0] != '/' || !is_hex(f[2], 64)) return std::nullopt;
    in.path = f[1], in.hash = f[2];
    if (want == 4) in.version = f[3];
    return in;
  }
  return std::nullopt;
}

}  // namespace

std::string content_hash(std::string_view bytes) { return tools::sha256_hex(bytes); }

std::string legacy_hash(std::string_view bytes) {
  std::uint64_t h = 0xcbf29ce484222325u;
  // The product wraps modulo 2^64, as the hash requires. Without the cast, a byte from 0x80 up
  // would be sign-extended where char is signed and would change the upper bits too. Empty input
  // leaves the start value, "cbf29ce484222325".
  for (char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016" PRIx64, h);
  return hex;
}

bool seal_matches(const ResultSeal& seal, std::string_view bytes) {
  // The sizes are compared first, so a file of another length is refused without being hashed.
  return bytes.size() == seal.size &&
         (seal.hash.size() == 16 ? legacy_hash(bytes) : content_hash(bytes)) == seal.hash;
}

std::string status_text(const StatusRecord& r) {
  if (r.state == StatusRecord::State::started) return std::string(kStarted) + "\n";
  // A program ended by signal 11 with exit status 139 gives the line "139 signal 11"; without a
  // signal the number stands alone.
  std::string text = std::to_string(r.exit_status);
  if (r.signal != 0) text += " signal " + std::to_string(r.signal);
  text += "\n";
  if (r.seal) text += "result\t" + escape_field(r.seal->name) + "\t" + std::to_string(r.seal->size) + "\t" + r.seal->hash + "\n";
  for (const RunInput& in : r.inputs) {
    text.append(kKinds[static_cast<std::size_t>(in.kind)]).append("\t").append(escape_field(in.path)).append("\t").append(in.hash);
    if (in.kind == RunInput::Kind::program) text.append("\t").append(escape_field(in.version));
    text += "\n";
  }
  if (r.place)
    text += "ran\t" + escape_field(r.place->host) + "\t" + escape_field(r.place->start) + "\t" + escape_field(r.place->end) + "\n";
  return text;
}

std::optional<StatusRecord> parse_status(std::string_view text) {
  // Every record ends with a line end: a text without one was cut short.
  if (text.empty() || text.back() != '\n') return std::nullopt;
  tools::Lines lines(text);
  std::string_view first;
  if (!lines.next(first)) return std::nullopt;
  StatusRecord r;
  // "started" must be the only line; anything after it makes the text invalid.
  if (first == kStarted) return lines.next(first) ? std::nullopt : std::optional(r);
  r.state = StatusRecord::State::ended;
  std::size_t blank = first.find(' ');
  if (!parse_number(first.substr(0, blank), r.exit_status)) return std::nullopt;
  if (blank != std::string_view::npos) {
    std::string_view rest = first.substr(blank + 1);
    if (rest.substr(0, 7) != "signal " || !parse_number(rest.substr(7), r.signal)) return std::nullopt;
  }
  // Then, for status 0: the seal, the inputs and where it ran, in that order.
  for (std::string_view line; lines.next(line);) {
    const std::optional<std::vector<std::string>> f = fields_of(line);
    // A place closes the record, so a line after it is refused, as is any further line when the
    // exit status is not 0.
    if (!f || r.exit_status != 0 || r.place) return std::nullopt;
    // The first line after the status has to be the seal. A second "result" line is neither an
    // input nor a place and so ends in nullopt.
    if (!r.seal) {
      if (!(r.seal = parse_seal(*f))) return std::nullopt;
    } else if (std::optional<RunInput> in = parse_input(*f)) {
      r.inputs.push_back(std::move(*in));
    } else if (f->size() == 4 && (*f)[0] == "ran") {
      r.place = RunPlace{(*f)[1], (*f)[2], (*f)[3]};
    } else {
      return std::nullopt;
    }
  }
  return r;
}

void write_status(const fs::path& dir, const StatusRecord& r) {
  tools::write_file_atomically(dir / kStatusFile, status_text(r), /*durable=*/false);
}

void record_start(const fs::path& dir) { write_status(dir, StatusRecord{}); }

void record_end(const fs::path& dir, const StatusRecord& r) {
  // The flush comes before the new record: if it fails, the file still says "started" and the task
  // does not count as ended.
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
