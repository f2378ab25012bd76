/*
 * Writes a submission's task numbers in lines of one width and runs the slice that belongs to one
 * array element. run_element takes the slice from element_tasks and passes each number to
 * run_one_task, which loads that task's part of the manifest, calls run_task and reads the
 * recorded status back. A task that ends with another status than 0 does not stop the ones after
 * it.
 */
#include "batch/task_list.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "batch/disk_writes.h"
#include "batch/file_slices.h"
#include "batch/task_state.h"
#include "batch/run_dir.h"
#include "batch/task.h"
#include "batch/task_index.h"
#include "tools/atomic_file.h"
#include "tools/failure.h"
#include "tools/numbers.h"

namespace batch {
namespace {

constexpr std::size_t kWidth = 13;  // twelve digits and a newline

}  // namespace

void write_task_list(const fs::path& file, const std::vector<std::size_t>& tasks) {
  std::string text;
  text.reserve(tasks.size() * kWidth);
  char line[kWidth + 1];
  for (std::size_t k : tasks) {
    std::snprintf(line, sizeof line, "%012zu\n", k);
    text.append(line, kWidth);
  }
  tools::write_file_atomically(file, text);
}

std::vector<std::size_t> element_tasks(const fs::path& file, std::size_t pack, std::size_t element) {
  assert(pack >= 1);
  FileSlices list(file);
  if (!list.open()) tools::fail(file.string(), "cannot read the task list");
  std::vector<std::size_t> tasks;
  // A line past what a file offset can reach is past any list's end.
  constexpr std::size_t kBeyond = std::size_t(INT64_MAX) / kWidth / 2;
  // With pack 50, element 2 starts at line index 100, byte 1300. Comparing before multiplying
  // keeps the product from overflowing; a larger element is set past the end of the list and finds
  // no tasks.
  const std::size_t first = element < kBeyond / pack ? element * pack : kBeyond;
  constexpr std::size_t kLinesAtOnce = 4096;
  while (tasks.size() < pack) {
    const std::size_t want = std::min({kLinesAtOnce, pack - tasks.size(), kBeyond});
    const std::size_t line_no = first + tasks.size();
    const std::optional<std::string> slice = list.read_at(line_no * kWidth, want * kWidth);
    if (!slice) tools::fail(file.string(), "cannot read the task list");
    for (std::size_t at = 0; at < slice->size(); at += kWidth) {
      const std::string_view line = std::string_view(*slice).substr(at, kWidth);
      const std::optional<std::size_t> k =
          line.size() == kWidth && line.back() == '\n' ? tools::parse_whole<std::size_t>(line.substr(0, kWidth - 1)) : std::nullopt;
      // A last line cut short counts as damaged, and so does 0, since tasks count from 1. The line
      // reported counts from 1 as well.
      if (!k || *k == 0) tools::fail(file.string(), static_cast<long>(line_no + at / kWidth + 1), "damaged task list line");
      tasks.push_back(*k);
    }
    // A short slice means the list has ended, which is how the last element gets fewer than pack
    // tasks.
    if (slice->size() < want * kWidth) break;
  }
  if (tasks.empty()) tools::fail(file.string(), "no element " + std::to_string(element) + " in the task list");
  return tasks;
}

int run_one_task(const fs::path& outdir, std::size_t k) {
  const TaskEntry t = load_task_entry(outdir, k);
  if (run_task(t.header, t.control, outdir, k).run == TaskRun::busy) return 0;
  // The status is read from the file because run_task's outcome does not carry it here. This also
  // covers a task that was already done.
  std::optional<StatusRecord> r = recorded_status(run_dir(outdir, k));
  return r && r->state == StatusRecord::State::ended ? r->exit_status : 1;
}

int run_element(const fs::path& outdir, const fs::path& list, std::size_t pack, std::size_t element) {
  int worst = 0;
  for (std::size_t k : element_tasks(list, pack, element))
    if (run_one_task(outdir, k) != 0) worst = 1;
  sync_file_system(outdir);
  return worst;
}

}  // namespace batch
