/*
 * Declares the subcommands of gst-batch and carries them out. The table built by subcommands binds
 * each option and operand to a field of one Given, and the chosen step function reads those
 * fields, converts the texts and calls the module that does the work. A step returns the exit
 * status, while bad input leaves it as a failure that run_command_line has reported. Results go to
 * standard output and remarks to standard error, with flushes between them to keep their order in
 * a shared file.
 */
#include "batch/command_line.h"

#include <algorithm>
#include <csignal>

#include <cstdio>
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
#include "io/platform.h"
#include "tools/file_bytes.h"
#include "tools/command_line.h"
#include "tools/failure.h"
#include "tools/numbers.h"
#include "tools/programs.h"
#include "tools/usable_cpus.h"

namespace batch {
namespace {

constexpr const char* kTool = "gst-batch";

// What the command line gave, for every subcommand: each takes the options it declares.
struct Given {
  std::vector<std::string> operands, lists, sbatch;
  // Kept as the text typed, and converted by the step that uses it, so that a complaint can name
  // the option. An absent value means the option was not given, which differs from an empty text.
  std::optional<std::string> jobs, bindir, throttle, pack, partition, time, account, list, per, ball;
  bool force = false, rebuild = false;
  std::string see_help;  // the end of a usage failure's line
};

// Relies on see_help, which subcommands fills in before any step can run.
[[noreturn]] void usage_error(const Given& g, const std::string& what) { tools::fail(what + g.see_help); }

unsigned positive(const Given& g, const std::string& option, const std::string& text) {
  const std::optional<unsigned> n = tools::parse_whole<unsigned>(text);
  if (!n || *n == 0) usage_error(g, option + " needs a positive number, not '" + text + "'");
  return *n;
}

// An explicit -j is taken as it is, even above the number of usable CPUs, which serves just as the
// default.
unsigned jobs_option(const Given& g) {
  if (g.jobs) return positive(g, "-j", *g.jobs);
  return tools::usable_cpus(io::platform());
}

// The control files: the operands from `first` on, then the lines of the -l lists.
std::vector<std::string> control_files(const Given& g, std::size_t first) {
  // The value of first is the number of fixed operands, 2 for check and 3 for prepare. There must
  // be at least that many operands, or the range would begin past its end. Names given twice stay
  // twice.
  std::vector<std::string> controls(g.operands.begin() + static_cast<std::ptrdiff_t>(first), g.operands.end());
  for (const std::string& list : g.lists) {
    const std::vector<std::string> listed = read_control_list(list);
    controls.insert(controls.end(), listed.begin(), listed.end());
  }
  return controls;
}

// "1 control file", "2 control files".
std::string counted(std::size_t n, const std::string& one, const std::string& many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Works on the text of the path alone: from /home, "a/../out" becomes /home/out, even where a is a
// symbolic link to somewhere else.
fs::path outdir_operand(const std::string& given) { return fs::absolute(given).lexically_normal(); }

// Prints the tally and after it, on standard error, what gather had to say.
void print_tally(const Tally& t, const std::vector<std::string>& notes) {
  std::printf("%s\n", tally_line(t).c_str());
  std::fflush(stdout);  // the notes after the tally, where both streams go to one file
  for (const std::string& line : notes) std::fprintf(stderr, "%s: %s\n", kTool, line.c_str());
}

// Prints the tally and, for a runner stopped because OUTDIR could not be written, throws
// that failure; else lists the failure report on standard error.
int finish_run(const RunOutcome& r, const fs::path& outdir) {
  // Comes before the throw below, so the counts are shown even when the runner had to give up.
  print_tally(r.tally, r.notes);
  if (r.failure) throw *r.failure;
  if (r.stopped_by) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s: stopped by %s; 'gst-batch run' on it again runs the rest\n", kTool, outdir.c_str(),
                 r.stopped_by == SIGINT ? "SIGINT" : "SIGTERM");
    // Follows the shell's convention for a process ended by a signal: SIGINT, 2, gives 130 and
    // SIGTERM, 15, gives 143.
    return 128 + r.stopped_by;
  }
  // Tasks left to another process are only mentioned; the exit status below depends on the failed
  // and pending counts of the tally.
  if (r.busy > 0)
    std::printf("%s running in another process and %s left to it\n", counted(r.busy, "task was", "tasks were").c_str(),
                r.busy == 1 ? "was" : "were");
  if (r.tally.failed + r.tally.pending == 0) return 0;
  std::fflush(stdout);  // the failures after the tally, where both streams go to one file
  for (const std::string& line : failure_report(outdir)) std::fprintf(stderr, "%s: %s\n", kTool, line.c_str());
  return 1;
}

int step_check(const Given& g) {
  // Read first, so that a bad -j is refused before any list file is opened.
  const unsigned jobs = jobs_option(g);
  const std::vector<std::string> controls = control_files(g, 2);
  // Tested after the lists are read, since a list may hold nothing but empty lines.
  if (controls.empty()) usage_error(g, "check needs control files");
  const tables::Description& program = check_inputs(g.operands[0], g.operands[1], controls);
  std::size_t failing = check_all(program, fs::absolute(g.operands[1]), controls, jobs);
  std::fflush(stdout);  // the summary after the lines it sums up, where both streams go to one file
  std::fprintf(stderr, "%s: checked %s: %zu would fail\n", kTool, counted(controls.size(), "control file", "control files").c_str(),
               failing);
  return failing ? 1 : 0;
}

// The value texts of a sweep option's comma-separated list; an empty one fails.
std::vector<std::string> sweep_values(const Given& g, const std::string& option, const std::string& list) {
  std::vector<std::string> values;
  // For "0.1,0.25" the first round finds the comma at 3 and takes "0.1"; the second starts at 4,
  // finds none, takes the rest and returns. "0.1,,0.25" and "0.1," both yield an empty text and
  // fail.
  for (std::size_t start = 0;;) {
    const std::size_t comma = list.find(',', start);
    values.push_back(list.substr(start, comma == std::string::npos ? comma : comma - start));
    if (values.back().empty()) usage_error(g, option + " needs values separated by commas, not '" + list + "'");
    if (comma == std::string::npos) return values;
    start = comma + 1;
  }
}

int step_prepare(const Given& g) {
  PrepareRequest r{g.operands[0], g.operands[1], outdir_operand(g.operands[2]), control_files(g, 3), {}};
  if (g.bindir) r.bindir = *g.bindir;
  r.rebuild = g.rebuild;
  if (r.controls.empty()) usage_error(g, "prepare needs control files");
  // The table allows one of --per and --ball. The request has a single swept name and list of
  // values, so a second sweep would replace the first.
  if (g.per) r.swept = "PER", r.values = sweep_values(g, "--per", *g.per);
  if (g.ball) r.swept = "BALL", r.values = sweep_values(g, "--ball", *g.ball);
  bool fresh = prepare(r);
  // Each control file gets one directory per value: 3 files with 4 values make 12. Without a sweep
  // the list of values is empty, and the floor of 1 keeps the count at 3.
  std::printf("%s %s in %s\n", fresh ? "prepared" : "already prepared:",
              counted(r.controls.size() * std::max<std::size_t>(1, r.values.size()), "run directory", "run directories").c_str(),
              g.operands[2].c_str());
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
  // Joins name and value into one argument, as in "--time=60", so a value with blanks stays whole.
  // Options not given add nothing.
  for (const auto& [name, value] : {std::pair{"--partition", g.partition}, {"--time", g.time}, {"--account", g.account}})
    if (value) s.sbatch_args.push_back(std::string(name).append("=").append(*value));
  // The --sbatch texts are passed on unchanged, in the order given, after the named options.
  s.sbatch_args.insert(s.sbatch_args.end(), g.sbatch.begin(), g.sbatch.end());
  submit(outdir_operand(g.operands[0]), s);
  return 0;
}

int step_gather(const Given& g) {
  const fs::path outdir = outdir_operand(g.operands[0]);
  const Manifest m = load_manifest(outdir);
  // Not while a runner works there: it gathers itself when it ends.
  const ByteLock runner = take_runner_lock(outdir, "gather");
  std::vector<std::string> notes;
  const Tally t = gather(outdir, m, &notes);
  print_tally(t, notes);
  return t.failed + t.pending == 0 ? 0 : 1;
}

int step_status(const Given& g) { return show_status(outdir_operand(g.operands[0])); }

int step_task(const Given& g) {
  const std::optional<std::size_t> k = tools::parse_whole<std::size_t>(g.operands[1]);
  if (!k) usage_error(g, "task needs a task number, not '" + g.operands[1] + "'");
  const fs::path outdir = outdir_operand(g.operands[0]);
  if (!g.list) {
    // The status is kept while the file system is synced, so the caller gets the task's own
    // result, but not before the sync has returned.
    const int status = run_one_task(outdir, *k);
    sync_file_system(outdir);
    return status;
  }
  // With --list, K is handed on together with the list file and the pack size, which is 1 unless
  // --pack says otherwise.
  return run_element(outdir, *g.list, g.pack ? positive(g, "--pack", *g.pack) : 1, *k);
}

// The gathered file of each program, "gathered" and its result extension, the first
// in full and the others in brackets: "gathered.RES (.PER)".
std::string gathered_names() {
  std::string names;
  for (const tables::Description* d : tools::programs()) {
    if (names.empty()) names.append("gathered").append(d->extension);
    else names.append(" (").append(d->extension).append(")");
  }
  return names;
}

// The table of subcommands: what each does, its options and operands, and its action
// on what the command line gave.
tools::CommandLine subcommands(Given& g) {
  const std::string programs = tools::program_names();
  // The table and its actions hold references into g, so g must outlive the object returned here.
  tools::CommandLine cl(kTool,
                        "Runs " + programs +
                            " over many control files, each in a run directory of its own, on this machine or as a "
                            "Slurm job array, and gathers the results.",
                        "One run or submit at a time per OUTDIR, and no gather during one; run and submit refuse "
                        "while jobs of an earlier submit are queued or running, or while Slurm cannot say, unless "
                        "--force.\n\n"
                        "PROGRAM is " + programs +
                            ", found in BINDIR, else beside gst-batch, else on PATH. LIST is a file of control-file "
                            "names, one a line.\n\n"
                            "Exit status: 0 when every task (or control file) is fine, 1 when one failed or is not "
                            "done, 2 for bad input.\n\n"
                            "See gst-batch(1).");
  // Must be set before the table is run, because usage_error ends its messages with it.
  g.see_help = cl.see_help();
  const std::string jobs = "JOBS at a time (default: the CPUs this process may use)";
  // The two named operands are PROGRAM and DATADIR; step_check reads them as operands 0 and 1 and
  // takes control files from 2 on. A change here needs the same change there.
  cl.add("check",
         "run every control file through the program without writing anything, " + jobs +
             "; print CONTROL:LINE: REPORT for each one that would fail",
         [&g] { return step_check(g); })
      .option("-j", "JOBS", g.jobs)
      .each("-l", "LIST", g.lists)
      .operands({"PROGRAM", "DATADIR"}, g.operands, "CONTROL");
  // Three operands are fixed here, so step_prepare takes its control files from index 3.
  cl.add("prepare",
         "one run directory per control file in OUTDIR, table files linked in; OUTDIR prepared otherwise is "
         "refused, or with --rebuild emptied first; --per (drevok) or --ball (fanlir) with comma-separated "
         "VALUES: one run directory per control file and value, the value put in its parameter line",
         [&g] { return step_prepare(g); })
      .option("-b", "BINDIR", g.bindir)
      .each("-l", "LIST", g.lists)
      .flag("--rebuild", g.rebuild)
      .option("--per", "VALUES", g.per)
      .option("--ball", "VALUES", g.ball)
      .one_of({"--per", "--ball"}, false)
      .operands({"PROGRAM", "DATADIR", "OUTDIR"}, g.operands, "CONTROL");
  cl.add("run", "run the tasks that are not done here, " + jobs + ", then gather", [&g] { return step_run(g); })
      .option("-j", "JOBS", g.jobs)
      .flag("--force", g.force)
      .operands({"OUTDIR"}, g.operands);
  // The partition, time and account are plain texts here and go to sbatch unexamined by
  // step_submit; just --throttle and --pack are checked as numbers.
  cl.add("submit",
         "submit those tasks as Slurm job arrays, K tasks in turn per element (default: at most 1000 elements), at "
         "most N elements of an array at once, and a gather job after them; print the job ids",
         [&g] { return step_submit(g); })
      .option("--throttle", "N", g.throttle)
      .option("--pack", "K", g.pack)
      .flag("--force", g.force)
      .option("--partition", "P", g.partition)
      .option("--time", "T", g.time)
      .option("--account", "A", g.account)
      .each("--sbatch", "OPTION", g.sbatch)
      .operands({"OUTDIR"}, g.operands);
  cl.add("gather",
         "check every result and write OUTDIR/" + gathered_names() +
             ", OUTDIR/index and OUTDIR/failures, and the origins of the gathered lines (OUTDIR/gathered.lines)",
         [&g] { return step_gather(g); })
      .operands({"OUTDIR"}, g.operands);
  cl.add("status", "count the tasks done, failed and pending", [&g] { return step_status(g); })
      .operands({"OUTDIR"}, g.operands);
  // K stays an operand text in this table; step_task turns it into a number and refuses what is
  // not one.
  cl.add("task", "run task K (what every array element does)", [&g] { return step_task(g); })
      .option("--list", "FILE", g.list)
      .option("--pack", "K", g.pack)
      .operands({"OUTDIR", "K"}, g.operands);
  return cl;
}

}  // namespace

std::string usage_text() {
  // Nothing is parsed into this one; it only gives the table something to refer to while the text
  // is made.
  Given g;
  return subcommands(g).usage();
}

int run_command_line(int argc, const char* const* argv) {
  // Skips the program's own name, so argc must be at least 1.
  const std::vector<std::string> args(argv + 1, argv + argc);
  return tools::run_reporting_failures(kTool, [&] {
    // Created inside the reporting wrapper, along with the table, so that a failure while building
    // either is reported like one from a step. It is declared before the table that refers to it
    // and so outlives it.
    Given g;
    return subcommands(g).run(args);
  });
}

}  // namespace batch
