// What gst-batch reads back from its check children, from Slurm's commands and from its
// own failure report. The first byte picks the reader:
//   0  a check child's answer to the runner, sent through the process pool: a plan byte
//      (odd: a failure), then the failure's two line bytes and report, or a good run's
//      six count bytes;
//   1  OUTDIR/failures: the plan byte (tasks, status format), then for each task its
//      control file as given, status file, stderr and control file text, NUL-separated;
//   2  `scontrol show config`: two bytes of a MaxArraySize, a line number, the listing;
//   3  what `sbatch --parsable` printed, one run to a NUL-separated part;
//   4  `squeue -h -r -o "%F %i"`: OUTDIR's job ids (one a line), NUL, squeue's output.
// Each reader must give back what the writer wrote: an answer reads back as the
// outcome sent, the failure report as the lines gather wrote, MaxArraySize as
// scontrol prints it among any other lines, kept job ids as they were kept, and the
// queue entries of OUTDIR's jobs only.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "batch/control_names.h"
#include "batch/gather.h"
#include "batch/manifest.h"
#include "batch/run_dir.h"
#include "batch/slurm_arrays.h"
#include "batch/slurm_submit.h"
#include "batch/status_record.h"
#include "batch/check_answer.h"
#include "batch/task_state.h"
#include "fuzz_support.h"
#include "tools/failure.h"
#include "tools/process_pool.h"
#include "tools/programs.h"

namespace {

namespace fs = std::filesystem;
using fuzz::take_byte;
using fuzz::take_part;

// The answer as the runner hears it: sent by a child of the process pool.
std::optional<std::string> through_pool(const std::string& answer) {
  std::optional<std::string> heard;
  tools::run_pool(
      1, 1, [&](std::size_t) { return answer; },
      [&](std::size_t, const std::optional<std::string>& a) {
        heard = a;
        return true;
      });
  return heard;
}

// A check's outcome through the process pool, as its child answers the runner: a
// failure reads back with its line and report (the front of the report where the answer
// is longer than the pool carries), a good run with its kinds.
void check_answer(std::string_view rest) {
  const unsigned char plan = take_byte(rest);
  batch::CheckAnswer sent;
  if (plan % 2 == 1) {
    batch::CheckFailure f{std::size_t{take_byte(rest)} * 1000 + take_byte(rest), std::string(take_part(rest))};
    const std::string front = f.report.substr(0, 256);
    for (unsigned i = 0; i < plan / 2u; ++i) f.report.append(" ").append(front);
    sent = f;
  } else {
    batch::CheckKinds k;
    k.lines = take_byte(rest);
    for (std::size_t& n : k.lower_bounds) n = take_byte(rest);
    sent = k;
  }
  const std::string answer = batch::encode_answer(sent);
  const std::optional<std::string> heard = through_pool(answer);
  fuzz::require(heard.has_value(), "the child answered");
  batch::CheckAnswer back;
  fuzz::require(batch::decode_answer(*heard, back) == batch::AnswerStatus::ok, "the answer heard is read");
  const batch::CheckFailure* f = std::get_if<batch::CheckFailure>(&sent);
  if (!f) {
    fuzz::require(back == sent, "a good run reads back with its kinds");
    return;
  }
  const batch::CheckFailure* b = std::get_if<batch::CheckFailure>(&back);
  const bool whole = answer.size() <= tools::kMaxAnswer;
  fuzz::require(b && b->line == f->line && (whole ? b->report == f->report : f->report.starts_with(b->report)),
                "a failure reads back with its line and report");
}

// A run directory's file as the task left it; false for a status record that names files
// outside the scratch directory, which the verdict would read (a device, say).
bool stays_here(std::string_view status) {
  const std::optional<batch::StatusRecord> r = batch::parse_status(status);
  if (!r) return true;
  if (r->seal && r->seal->name.find('/') != std::string::npos) return false;
  for (const batch::RunInput& in : r->inputs)
    if (in.kind != batch::RunInput::Kind::program &&
        (in.path.rfind(fuzz::work_dir(), 0) != 0 || in.path.find("..") != std::string::npos))
      return false;
  return true;
}

void failure_report(std::string_view rest) {
  const unsigned char plan = take_byte(rest);
  fuzz::InWorkDir here;
  const fs::path outdir = fs::current_path();
  batch::Manifest m;
  m.program = tools::programs()[plan % 2]->name;
  m.datadir = outdir / "data";
  m.executable = outdir / "program";
  m.status_format = plan & 2 ? batch::kStatusFormat : 1;
  const std::size_t tasks = (plan >> 2) % 4 + 1;
  for (std::size_t k = 1; k <= tasks; ++k) {
    const std::string given(take_part(rest));
    m.controls.push_back({given, outdir / "controls" / std::to_string(k)});
    const std::string_view status = take_part(rest), err = take_part(rest), control = take_part(rest);
    if (!stays_here(status)) return;
    const fs::path dir = batch::run_dir(outdir, k);
    fs::create_directories(dir);
    if (!status.empty()) fuzz::write_file(dir / batch::kStatusFile, status);
    fuzz::write_file(dir / batch::kStderrFile, err);
    fuzz::write_file(dir / m.kind().control_file, control);
    if (const std::string result = batch::result_name(control, m.kind().extension); result.find('/') == std::string::npos)
      fuzz::write_file(dir / result, "result\n");
  }
  const batch::Tally t = batch::gather(outdir, m);
  std::vector<std::string> written;
  for (std::size_t k = 1; k <= tasks; ++k) {
    const batch::Verdict v = batch::judge(batch::run_dir(outdir, k), m);
    if (v.state != batch::TaskState::done) written.push_back(batch::failure_line(k, m.controls[k - 1], batch::run_dir(outdir, k), v));
  }
  fuzz::require(written.size() == t.failed + t.pending, "a line for each task not done");
  fuzz::require(batch::failure_report(outdir) == written, "the failure report reads back as gather wrote it");
}

void scontrol_config(std::string_view rest) {
  const std::size_t size = std::size_t{take_byte(rest)} * 256 + take_byte(rest) + 1;
  const unsigned char at = take_byte(rest);
  const std::string text(rest);
  (void)batch::parse_max_array_size(text);
  // scontrol's own line, put among the listing's other lines.
  std::string listing, crlf;
  std::size_t line = 0, from = 0;
  bool placed = false;
  auto place = [&] {
    listing += "MaxArraySize            = " + std::to_string(size) + "\n";
    placed = true;
  };
  while (from < text.size()) {
    const std::size_t end = std::min(text.find('\n', from), text.size());
    const std::string_view l = std::string_view(text).substr(from, end - from);
    from = end + 1;
    if (l.find("MaxArraySize") != std::string_view::npos) continue;
    if (line++ == at) place();
    listing.append(l).append("\n");
  }
  if (!placed) place();
  fuzz::require(batch::parse_max_array_size(listing) == size, "MaxArraySize as scontrol prints it");
  for (char c : listing) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  fuzz::require(batch::parse_max_array_size(crlf) == size, "MaxArraySize in a listing with CR LF line ends");
}

void sbatch_output(std::string_view rest) {
  fuzz::InWorkDir here;
  fs::create_directory("slurm");
  std::vector<std::string> kept;
  while (!rest.empty()) {
    const std::string_view out = take_part(rest);
    const std::string id = batch::parsable_job_id(out);
    fuzz::require(id.find_first_of(";\r\n") == std::string::npos && std::string_view(out).substr(0, id.size()) == id,
                  "a job id is the front of sbatch's first line");
    if (id.empty()) continue;  // sbatch failed: submit stops
    batch::keep_job("slurm", id);
    kept.push_back(id);
  }
  fuzz::require(batch::submitted_jobs(".") == kept, "the kept job ids read back as they were kept");
}

void squeue_output(std::string_view rest) {
  std::vector<std::string> jobs;
  for (std::string_view ids = take_part(rest); !ids.empty();) {
    const std::size_t nl = ids.find('\n');
    if (!ids.substr(0, nl).empty()) jobs.emplace_back(ids.substr(0, nl));
    ids = nl == std::string_view::npos ? std::string_view() : ids.substr(nl + 1);
  }
  const std::string out(rest);
  const std::vector<std::string> listed = batch::queued_jobs(out, jobs);
  fuzz::require(listed.size() <= static_cast<std::size_t>(std::count(out.begin(), out.end(), '\n')) + 1,
                "at most a queue entry a line");
  if (jobs.empty() || jobs[0].find_first_of(" \r") != std::string::npos) return;
  // One more element of OUTDIR's first job, as squeue prints it, is listed last.
  std::vector<std::string> more = listed;
  more.push_back(jobs[0] + "_7");
  fuzz::require(batch::queued_jobs(out + "\n" + jobs[0] + " " + jobs[0] + "_7\n", jobs) == more,
                "an element of OUTDIR's job is listed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 5) {
    case 0: check_answer(rest); break;
    case 1: failure_report(rest); break;
    case 2: scontrol_config(rest); break;
    case 3: sbatch_output(rest); break;
    default: squeue_output(rest); break;
  }
  return 0;
}
