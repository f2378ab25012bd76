#include "batch/outcome.h"

#include <charconv>

#include "batch/files.h"
#include "batch/run_dir.h"

namespace batch {

void record_status(const fs::path& dir, int status) {
  write_file_atomically(dir / kStatusFile, std::to_string(status) + "\n");
}

std::optional<int> recorded_status(const fs::path& dir) {
  std::optional<std::string> text = read_file(dir / kStatusFile);
  if (!text) return std::nullopt;
  int status = 0;
  auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), status);
  if (ec != std::errc() || end == text->data()) return std::nullopt;
  return status;
}

std::vector<std::size_t> unfinished_tasks(const fs::path& outdir, std::size_t count) {
  std::vector<std::size_t> tasks;
  for (std::size_t k = 1; k <= count; ++k)
    if (recorded_status(run_dir(outdir, k)) != 0) tasks.push_back(k);
  return tasks;
}

std::string fold_report(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    std::string kept;
    for (char c : line)
      if (c != '\r') kept += c;
    if (kept.empty()) continue;
    if (!out.empty()) out += ' ';
    out += kept;
  }
  return out;
}

Tally tally(const fs::path& outdir, std::size_t count) {
  Tally t;
  for (std::size_t k = 1; k <= count; ++k) t.add(recorded_status(run_dir(outdir, k)));
  return t;
}

std::string tally_line(const Tally& t) {
  return std::to_string(t.done + t.failed + t.pending) + " tasks: " + std::to_string(t.done) + " done, " +
         std::to_string(t.failed) + " failed, " + std::to_string(t.pending) + " pending";
}

}  // namespace batch
