#include "batch/command_line.h"

#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "batch/check.h"
#include "batch/control_list.h"
#include "batch/disk_writes.h"
#include "batch/field_escape.h"
#include "batch/gather.h"
#include "batch/local_run.h"
#include "batch/prepare.h"
#include "batch/runner_lock.h"
#include "batch/slurm_submit.h"
#include "batch/status_step.h"
#include "batch/task_list.h"
#include "tools/file_bytes.h"
#include "tools/command_line.h"
#include "tools/failure.h"
#include "tools/lines.h"
#include "tools/numbers.h"
#include "tools/programs.h"

namespace batch {
namespace {

constexpr const char* kTool = "gst-batch";

// What the command line gave, for every step: each takes the options it declares.
struct Given {
  std::vector<std::string> operands, lists, sbatch;
  std::optional<std::string> jobs, bindir, throttle, pack, partition, time, account, list;
  bool force = false, rebuild = false;
  std::string see_help;  // the end of a usage failure's line
};

[[noreturn]] void usage_error(const Given& g, const std::string& what) { tools::fail(what + g.see_help); }

unsigned positive(const Given& g, const std::string& option, const std::string& text) {
  const std::optional<unsigned> n = tools::parse_whole<unsigned>(text);
  if (!n || *n == 0) usage_error(g, option + " needs a positive number, not '" + text + "'");
  return *n;
}

unsigned jobs_option(const Given& g) {
  if (g.jobs) return positive(g, "-j", *g.jobs);
  long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<unsigned>(n) : 1;
}

// The control files: the operands from `first` on, then the lines of the -l lists.
std::vector<std::string> control_files(const Given& g, std::size_t first) {
  std::vector<std::string> controls(g.operands.begin() + static_cast<std::ptrdiff_t>(first), g.operands.end());
  for (const std::string& list : g.lists) {
    const std::vector<std::string> listed = read_control_list(list);
    controls.insert(controls.end(), listed.begin(), listed.end());
  }
  return controls;
}

fs::path outdir_operand(const std::string& given) { return fs::absolute(given).lexically_normal(); }

// Prints the tally and, for a runner stopped because OUTDIR could not be written, throws
// that failure; else lists the failure report on standard error.
int finish_run(const RunOutcome& r, const fs::path& outdir) {
  std::printf("%s\n", tally_line(r.tally).c_str());
  if (r.failure) throw *r.failure;
  if (r.stopped_by) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s: stopped by %s; 'gst-batch run' on it again runs the rest\n", kTool, outdir.c_str(),
                 r.stopped_by == SIGINT ? "SIGINT" : "SIGTERM");
    return 128 + r.stopped_by;
  }
  if (r.busy > 0) std::printf("%zu tasks were running in another process and were left to it\n", r.busy);
  if (r.tally.failed + r.tally.pending == 0) return 0;
  const std::string failures = tools::read_file(outdir / kFailuresFile).value_or("");
  tools::Lines lines(failures);
  for (std::string_view line; lines.next(line);) std::fprintf(stderr, "%s: %.*s\n", kTool, int(line.size()), line.data());
  return 1;
}

int step_check(const Given& g) {
  const std::vector<std::string> controls = control_files(g, 2);
  if (controls.empty()) usage_error(g, "check needs control files");
  const tables::Description& program = check_inputs(g.operands[0], g.operands[1], controls);
  std::size_t failing = check_all(program, fs::absolute(g.operands[1]), controls, jobs_option(g));
  std::fprintf(stderr, "%s: checked %zu control %s: %zu would fail\n", kTool, controls.size(),
               controls.size() == 1 ? "file" : "files", failing);
  return failing ? 1 : 0;
}

int step_prepare(const Given& g) {
  PrepareRequest r{g.operands[0], g.operands[1], outdir_operand(g.operands[2]), control_files(g, 3), {}};
  if (g.bindir) r.bindir = *g.bindir;
  r.rebuild = g.rebuild;
  if (r.controls.empty()) usage_error(g, "prepare needs control files");
  bool fresh = prepare(r);
  std::printf("%s %zu run %s in %s\n", fresh ? "prepared" : "already prepared:", r.controls.size(),
              r.controls.size() == 1 ? "directory" : "directories", g.operands[2].c_str());
  return 0;
}

int step_run(const Given& g) {
  const fs::path outdir = outdir_operand(g.operands[0]);
  return finish_run(run_local(outdir, jobs_option(g), g.force), outdir);
}

int step_submit(const Given& g) {
  SubmitOptions s;
  if (g.throttle) s.throttle = positive(g, "--throttle", *g.throttle);
  if (g.pack) s.pack = positive(g, "--pack", *g.pack);
  s.force = g.force;
  for (const auto& [name, value] : {std::pair{"--partition", g.partition}, {"--time", g.time}, {"--account", g.account}})
    if (value) s.sbatch_args.push_back(std::string(name).append("=").append(*value));
  s.sbatch_args.insert(s.sbatch_args.end(), g.sbatch.begin(), g.sbatch.end());
  submit(outdir_operand(g.operands[0]), s);
  return 0;
}

int step_gather(const Given& g) {
  const fs::path outdir = outdir_operand(g.operands[0]);
  const Manifest m = load_manifest(outdir);
  // Not while a runner works there: it gathers itself when it ends.
  const ByteLock runner = take_runner_lock(outdir, "gather");
  const Tally t = gather(outdir, m);
  std::printf("%s\n", tally_line(t).c_str());
  return t.failed + t.pending == 0 ? 0 : 1;
}

int step_status(const Given& g) { return show_status(outdir_operand(g.operands[0])); }

int step_task(const Given& g) {
  const std::optional<std::size_t> k = tools::parse_whole<std::size_t>(g.operands[1]);
  if (!k) usage_error(g, "task needs a task number, not '" + g.operands[1] + "'");
  const fs::path outdir = outdir_operand(g.operands[0]);
  if (!g.list) {
    const int status = run_one_task(outdir, *k);
    sync_file_system(outdir);
    return status;
  }
  return run_element(outdir, *g.list, g.pack ? positive(g, "--pack", *g.pack) : 1, *k);
}

// Every step with its options and operands, as the usage text shows them.
tools::CommandLine steps(Given& g) {
  tools::CommandLine cl(kTool, "step");
  cl.add("check").option("-j", g.jobs).each("-l", g.lists).operands({"PROGRAM", "DATADIR"}, g.operands, true);
  cl.add("prepare").option("-b", g.bindir).each("-l", g.lists).flag("--rebuild", g.rebuild).operands({"PROGRAM", "DATADIR", "OUTDIR"}, g.operands, true);
  cl.add("run").option("-j", g.jobs).flag("--force", g.force).operands({"OUTDIR"}, g.operands);
  tools::Subcommand& submit = cl.add("submit");
  submit.option("--throttle", g.throttle).option("--pack", g.pack).flag("--force", g.force);
  submit.option("--partition", g.partition).option("--time", g.time).option("--account", g.account);
  submit.each("--sbatch", g.sbatch).operands({"OUTDIR"}, g.operands);
  cl.add("gather").operands({"OUTDIR"}, g.operands);
  cl.add("status").operands({"OUTDIR"}, g.operands);
  cl.add("task").option("--list", g.list).option("--pack", g.pack).operands({"OUTDIR", "K"}, g.operands);
  g.see_help = cl.see_help();
  return cl;
}

// The gathered file of each program, "gathered" and its result extension, the first
// in full and the others in brackets.
std::string gathered_names() {
  std::string names;
  for (const tables::Description* d : tools::programs())
    names.append(names.empty() ? "gathered" : " (").append(d->extension).append(names.empty() ? "" : ")");
  return names;
}

}  // namespace

std::string usage_text() {
  std::string text = "Usage: gst-batch STEP [OPTIONS] ARGUMENTS\n\nRuns ";
  text.append(tools::program_names()).append(
      " over many control files, each in a run directory of its own,\n"
      "on this machine or as a Slurm job array, and gathers the results.\n"
      "\n"
      "  check   [-j JOBS] [-l LIST] PROGRAM DATADIR [CONTROL...]\n"
      "          run every control file through the program without writing anything;\n"
      "          print CONTROL:LINE: REPORT for each one that would fail\n"
      "  prepare [-b BINDIR] [-l LIST] [--rebuild] PROGRAM DATADIR OUTDIR [CONTROL...]\n"
      "          one run directory per control file in OUTDIR, table files linked in;\n"
      "          OUTDIR prepared otherwise is refused, or with --rebuild emptied first\n"
      "  run     [-j JOBS] [--force] OUTDIR\n"
      "          run the tasks that are not done here, JOBS at a time (default: the\n"
      "          number of processors), then gather\n"
      "  submit  [--throttle N] [--pack K] [--force] [--partition P] [--time T]\n"
      "          [--account A] [--sbatch OPTION]... OUTDIR\n"
      "          submit those tasks as Slurm job arrays, K tasks in turn per element\n"
      "          (default: at most 1000 elements), at most N elements of an array at\n"
      "          once, and a gather job after them; print the job ids\n"
      "  gather  OUTDIR   check every result and write OUTDIR/");
  text.append(gathered_names()).append(
      ",\n"
      "                   OUTDIR/index, OUTDIR/failures\n"
      "  status  OUTDIR   count the tasks done, failed and pending\n"
      "  task    OUTDIR K run task K (what every array element does)\n"
      "\n"
      "One run or submit at a time per OUTDIR, and no gather during one; run and submit\n"
      "refuse while jobs of an earlier submit are queued or running, or while Slurm\n"
      "cannot say, unless --force.\n"
      "\n"
      "PROGRAM is ");
  text.append(tools::program_names()).append(
      ", found in BINDIR, else beside gst-batch, else on PATH.\n"
      "LIST is a file of control-file names, one a line. Options may come before, between\n"
      "and after the arguments, with their values as --time 1:00 or --time=1:00; -- ends\n"
      "the options. Exit status: 0 when every task (or control file) is fine, 1 when one\n"
      "failed or is not done, 2 for bad input; --help and --version exit with 1 when\n"
      "standard output cannot be written.\n"
      "\n"
      "  -h, --help     print this help and exit (after a step too)\n"
      "      --version  print the version and exit\n"
      "\n"
      "See gst-batch(1).\n");
  return text;
}

int run_command_line(int argc, const char* const* argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return tools::run_reporting_failures(kTool, [&] {
    Given g;
    tools::CommandLine cl = steps(g);
    std::string step;
    if (const tools::Request r = cl.parse(args, step); r != tools::Request::run) return tools::answer(r, kTool, usage_text());
    static const std::map<std::string, int (*)(const Given&)> run = {
        {"check", step_check},   {"prepare", step_prepare}, {"run", step_run},  {"submit", step_submit},
        {"gather", step_gather}, {"status", step_status},   {"task", step_task}};
    return run.at(step)(g);
  });
}

}  // namespace batch
