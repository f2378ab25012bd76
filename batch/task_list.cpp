#include "batch/task_list.h"

#include <cassert>
#include <cstdio>
#include <optional>
#include <string>

#include "batch/disk_writes.h"
#include "batch/task_state.h"
#include "batch/run_dir.h"
#include "batch/task.h"
#include "batch/task_index.h"
#include "tools/atomic_file.h"
#include "tools/failure.h"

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
  std::FILE* in = std::fopen(file.c_str(), "rb");
  if (!in) tools::fail(file.string(), "cannot read the task list");
  std::vector<std::size_t> tasks;
  if (std::fseek(in, static_cast<long>(element * pack * kWidth), SEEK_SET) == 0) {
    std::size_t k = 0;
    while (tasks.size() < pack && std::fscanf(in, "%12zu\n", &k) == 1) tasks.push_back(k);
  }
  std::fclose(in);
  if (tasks.empty()) tools::fail(file.string(), "no element " + std::to_string(element) + " in the task list");
  return tasks;
}

int run_one_task(const fs::path& outdir, std::size_t k) {
  const TaskEntry t = load_task_entry(outdir, k);
  if (run_task(t.header, t.control, outdir, k).run == TaskRun::busy) return 0;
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
