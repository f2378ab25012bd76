#include "batch/task_index.h"

#include <cassert>
#include <cstdio>
#include <optional>
#include <string>
#include <system_error>

#include "batch/file_slices.h"
#include "tools/atomic_file.h"
#include "tools/failure.h"
#include "tools/numbers.h"

namespace batch {
namespace {

constexpr std::size_t kWidth = 13;  // twelve digits and a newline
constexpr std::size_t kChunk = 16384;
constexpr std::string_view kEntryStart = "control\t";

// The manifest's header text (up to its first entry) from its first bytes, or nullopt.
std::optional<std::string> header_of(const FileSlices& manifest) {
  // The first entry's start must lie within this first chunk; a longer header gives nullopt, and
  // the caller then reads the whole manifest.
  const std::string start = manifest.read_at(0, kChunk).value_or("");
  std::size_t at = start.find(std::string("\n") + std::string(kEntryStart));
  if (at == std::string::npos) return std::nullopt;
  return start.substr(0, at + 1);
}

// The end of the entry in `bytes` (its two lines, and a sweep's value line after them),
// or npos when `bytes` do not hold all of it.
std::size_t entry_end(const std::string& bytes, bool sweep) {
  std::size_t end = bytes.find('\n');
  for (int line = sweep ? 2 : 1; line > 0 && end != std::string::npos; --line) end = bytes.find('\n', end + 1);
  return end;
}

// The lines of the entry that starts at offset, or nullopt when none starts there.
// The offset counts from the end of the header, so the byte before it ends a line.
std::optional<std::string> entry_at(const FileSlices& manifest, std::size_t offset, bool sweep) {
  assert(offset > 0);
  for (std::size_t n = 512; n <= (std::size_t(1) << 24); n *= 4) {
    const std::string line_end_and_bytes = manifest.read_at(offset - 1, n + 1).value_or("");
    if (line_end_and_bytes.empty() || line_end_and_bytes[0] != '\n') return std::nullopt;
    const std::string bytes = line_end_and_bytes.substr(1);
    if (bytes.compare(0, kEntryStart.size(), kEntryStart) != 0) return std::nullopt;
    if (const std::size_t end = entry_end(bytes, sweep); end != std::string::npos) return bytes.substr(0, end + 1);
    if (bytes.size() < n) return std::nullopt;
  }
  return std::nullopt;
}

// Task k's entry through the index, or nullopt when the index cannot give it.
std::optional<TaskEntry> through_index(const fs::path& outdir, std::size_t k) {
  const fs::path file = outdir / kManifestName;
  FileSlices manifest(file), index(outdir / kTaskIndexName);
  if (!manifest.open() || !index.open()) return std::nullopt;
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(outdir / kTaskIndexName, ec);
  if (ec || size % kWidth != 0) return std::nullopt;
  TaskEntry t;
  t.count = static_cast<std::size_t>(size / kWidth);
  if (k < 1 || k > t.count) tools::fail(outdir.string(), "no task " + std::to_string(k) + " (tasks 1 to " + std::to_string(t.count) + ")");
  std::optional<std::string> header = header_of(manifest);
  if (!header) return std::nullopt;
  const std::string line = index.read_at((k - 1) * kWidth, kWidth).value_or("");
  const std::optional<std::size_t> offset =
      line.size() == kWidth ? tools::parse_whole<std::size_t>(std::string_view(line).substr(0, kWidth - 1)) : std::nullopt;
  if (!offset) return std::nullopt;
  const bool sweep = !parse_manifest(*header, file.string()).sweep.empty();
  std::optional<std::string> entry = entry_at(manifest, header->size() + *offset, sweep);
  if (!entry) return std::nullopt;
  Manifest one = parse_manifest(*header + *entry, file.string());
  t.control = one.controls.at(0);
  one.controls.clear();
  t.header = std::move(one);
  return t;
}

}  // namespace

void write_task_index(const fs::path& outdir, const Manifest& m) {
  std::string text;
  text.reserve(m.controls.size() * kWidth);
  std::size_t offset = 0;
  char line[kWidth + 1];
  for (const Control& c : m.controls) {
    // Entries of 70 and 74 bytes give the offsets 0, 70 and 144 for the first three tasks, each
    // padded with zeros to twelve digits so that a line can be found by multiplication.
    std::snprintf(line, sizeof line, "%012zu\n", offset);
    text.append(line, kWidth);
    offset += manifest_entry_text(c).size();
  }
  tools::write_file_atomically(outdir / kTaskIndexName, text);
}

bool has_task_index(const fs::path& outdir, const Manifest& m) {
  std::error_code ec;
  // Only the size is compared, not the offsets. The comparison stands first because ec is set by
  // the call within it.
  return fs::file_size(outdir / kTaskIndexName, ec) == m.controls.size() * kWidth && !ec;
}

TaskEntry load_task_entry(const fs::path& outdir, std::size_t k) {
  if (std::optional<TaskEntry> t = through_index(outdir, k)) return std::move(*t);
  Manifest m = load_manifest(outdir);
  if (k < 1 || k > m.controls.size())
    tools::fail(outdir.string(), "no task " + std::to_string(k) + " (tasks 1 to " + std::to_string(m.controls.size()) + ")");
  TaskEntry t{m, m.controls[k - 1], m.controls.size()};
  t.header.controls.clear();
  return t;
}

}  // namespace batch
