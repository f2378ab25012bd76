// gst-batch's readers of its own files, which a crash, a full disk or a user's editor
// can damage. The first byte picks the reader:
//   0  a status record;
//   1  a manifest;
//   2  the task index: manifest, index and task number, separated by NUL bytes;
//   3  a list of control files (-l LIST), beside a control file named "c";
//   4  a task list: pack and element (a byte each), then the list;
//   5  OUTDIR/slurm/jobs, the submitted jobs.
// Each must refuse what it cannot read with a failure, never crash, and give back only
// what the file really says: a record or manifest it accepts reads back the same from
// its own text, and a task's entry read through the index is the manifest's own.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "batch/control_list.h"
#include "batch/manifest.h"
#include "batch/slurm_submit.h"
#include "batch/status_record.h"
#include "batch/task_index.h"
#include "batch/task_list.h"
#include "fuzz_support.h"
#include "tools/failure.h"
#include "tools/numbers.h"

namespace {

namespace fs = std::filesystem;
using fuzz::take_part;

void status_record(std::string_view text) {
  const std::optional<batch::StatusRecord> r = batch::parse_status(text);
  if (r) fuzz::require(batch::parse_status(batch::status_text(*r)) == r, "a status record reads back the same");
}

void manifest(std::string_view text) {
  try {
    const batch::Manifest m = batch::parse_manifest(std::string(text), "m");
    fuzz::require(batch::parse_manifest(batch::manifest_text(m), "m") == m, "a manifest reads back the same");
  } catch (const tools::Failure&) {
  }
}

void task_index(std::string_view rest) {
  const std::string_view manifest_text = take_part(rest), index_text = take_part(rest);
  const std::size_t k = tools::parse_whole<std::size_t>(rest).value_or(1);
  fuzz::InWorkDir here;
  fuzz::write_file(batch::kManifestName, manifest_text);
  fuzz::write_file(batch::kTaskIndexName, index_text);
  std::optional<batch::Manifest> whole;
  try {
    whole = batch::parse_manifest(std::string(manifest_text), "m");
  } catch (const tools::Failure&) {
  }
  try {
    const batch::TaskEntry t = batch::load_task_entry(".", k);
    if (whole) {
      // The index is trusted for where task k's entry starts: an index edited by hand so
      // that its offsets still land on entries (a line cut out, say) hands a task another
      // task's entry. What the reader guarantees is that the entry is one of the manifest's.
      bool listed = false;
      for (const auto& c : whole->controls) listed = listed || t.control == c;
      fuzz::require(k >= 1 && listed, "a task's entry is one of the manifest's");
      fuzz::require(t.header.program == whole->program && t.header.executable == whole->executable &&
                        t.header.datadir == whole->datadir,
                    "a task's header is the manifest's");
    }
  } catch (const tools::Failure&) {
  }
}

void control_list(std::string_view text) {
  fuzz::InWorkDir here;
  fuzz::write_file("c", "control\n");
  fuzz::write_file("list", text);
  try {
    for (const std::string& name : batch::read_control_list("list"))
      fuzz::require(!name.empty() && fs::is_regular_file(name), "a listed name is a control file");
  } catch (const tools::Failure&) {
  }
}

void task_list(std::string_view text) {
  if (text.size() < 2) return;
  const std::size_t pack = static_cast<unsigned char>(text[0]) % 16 + 1, element = static_cast<unsigned char>(text[1]);
  fuzz::InWorkDir here;
  fuzz::write_file("tasks", text.substr(2));
  try {
    const std::vector<std::size_t> tasks = batch::element_tasks("tasks", pack, element);
    fuzz::require(!tasks.empty() && tasks.size() <= pack, "an element has 1 to pack tasks");
    for (std::size_t k : tasks) fuzz::require(k >= 1, "tasks count from 1");
  } catch (const tools::Failure&) {
  }
}

void job_list(std::string_view text) {
  fuzz::InWorkDir here;
  fs::create_directory("slurm");
  fuzz::write_file("slurm/jobs", text);
  for (const std::string& id : batch::submitted_jobs("."))
    fuzz::require(!id.empty() && id.find('\n') == std::string::npos, "a job id is one line");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 6) {
    case 0: status_record(rest); break;
    case 1: manifest(rest); break;
    case 2: task_index(rest); break;
    case 3: control_list(rest); break;
    case 4: task_list(rest); break;
    default: job_list(rest); break;
  }
  return 0;
}
