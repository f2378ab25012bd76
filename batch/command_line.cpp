#include "batch/command_line.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "batch/check.h"
#include "batch/files.h"
#include "batch/gather.h"
#include "batch/local_run.h"
#include "batch/prepare.h"
#include "batch/slurm_submit.h"
#include "batch/status.h"
#include "batch/task_list.h"
#include "tools/failure.h"
#include "tools/lines.h"

#ifndef GST_VERSION
#error "GST_VERSION is set by the build from the project version"
#endif

namespace batch {
namespace {

// The options of one step: those that take a value, by name, and what was given.
struct Options {
  std::map<std::string, std::vector<std::string>> values;
  std::vector<std::string> operands;

  std::optional<std::string> last(const std::string& name) const {
    auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second.back();
  }
};

[[noreturn]] void usage_error(const std::string& what) { tools::fail(what + " (see gst-batch --help)"); }

// Splits the arguments after the step into options and operands; "--" ends options.
// The options in `known` take a value ("-j 4", "-j4", "--time=1:00", "--time 1:00"),
// those in `flags` none (kept with the value "").
Options parse(const std::vector<std::string>& args, const std::vector<std::string>& known,
              const std::vector<std::string>& flags = {}) {
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      o.operands.insert(o.operands.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    }
    if (a.size() < 2 || a[0] != '-') {
      o.operands.push_back(a);
      continue;
    }
    std::string name = a, value;
    bool attached = false;
    if (a.rfind("--", 0) == 0) {
      if (std::size_t eq = a.find('='); eq != std::string::npos) name = a.substr(0, eq), value = a.substr(eq + 1), attached = true;
    } else if (a.size() > 2) {
      name = a.substr(0, 2), value = a.substr(2), attached = true;
    }
    if (!attached && std::find(flags.begin(), flags.end(), name) != flags.end()) {
      o.values[name].push_back("");
      continue;
    }
    if (std::find(known.begin(), known.end(), name) == known.end()) usage_error("unknown option " + name);
    if (!attached) {
      if (i + 1 == args.size()) usage_error("option " + name + " needs a value");
      value = args[++i];
    }
    o.values[name].push_back(value);
  }
  return o;
}

unsigned positive(const std::string& option, const std::string& text) {
  unsigned n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size() || n == 0)
    usage_error(option + " needs a positive number, not '" + text + "'");
  return n;
}

unsigned jobs_option(const Options& o) {
  if (std::optional<std::string> j = o.last("-j")) return positive("-j", *j);
  long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<unsigned>(n) : 1;
}

// The control files: the operands from `first` on, then the lines of the -l lists.
std::vector<std::string> control_files(const Options& o, std::size_t first) {
  std::vector<std::string> controls(o.operands.begin() + static_cast<std::ptrdiff_t>(first), o.operands.end());
  auto lists = o.values.find("-l");
  if (lists == o.values.end()) return controls;
  for (const std::string& list : lists->second) {
    std::optional<std::string> text = tools::read_file(list);
    if (!text) tools::fail(list, "cannot read the list of control files");
    tools::Lines lines(*text);
    for (std::string_view line; lines.next(line);) {
      if (line.empty()) continue;
      std::string name(line);
      std::error_code ec;
      if (!fs::is_regular_file(name, ec))
        tools::fail(list, static_cast<long>(lines.number()), "no such control file " + escape_field(name));
      controls.push_back(name);
    }
  }
  return controls;
}

void need_operands(const Options& o, std::size_t min, std::size_t max, const std::string& step) {
  if (o.operands.size() < min || o.operands.size() > max) usage_error("wrong number of arguments for " + step);
}

fs::path outdir_operand(const std::string& given) { return fs::absolute(given).lexically_normal(); }

// Prints the tally and, for a runner stopped because OUTDIR could not be written, throws
// that failure; else lists the failure report on standard error.
int finish_run(const RunOutcome& r, const fs::path& outdir) {
  std::printf("%s\n", tally_line(r.tally).c_str());
  if (r.failure) throw *r.failure;
  if (r.busy > 0) std::printf("%zu tasks were running in another process and were left to it\n", r.busy);
  if (r.tally.failed + r.tally.pending == 0) return 0;
  const std::string failures = tools::read_file(outdir / kFailuresFile).value_or("");
  tools::Lines lines(failures);
  for (std::string_view line; lines.next(line);) std::fprintf(stderr, "gst-batch: %.*s\n", int(line.size()), line.data());
  return 1;
}

int step_check(const std::vector<std::string>& args) {
  Options o = parse(args, {"-j", "-l"});
  if (o.operands.size() < 2) usage_error("check needs PROGRAM DATADIR and control files");
  const std::vector<std::string> controls = control_files(o, 2);
  if (controls.empty()) usage_error("check needs control files");
  const tables::Description& kind = check_inputs(o.operands[0], o.operands[1], controls);
  std::size_t failing = check_all(kind, fs::absolute(o.operands[1]), controls, jobs_option(o));
  std::fprintf(stderr, "gst-batch: checked %zu control files: %zu would fail\n", controls.size(), failing);
  return failing ? 1 : 0;
}

int step_prepare(const std::vector<std::string>& args) {
  Options o = parse(args, {"-b", "-l"});
  if (o.operands.size() < 3) usage_error("prepare needs PROGRAM DATADIR OUTDIR and control files");
  PrepareRequest r{o.operands[0], o.operands[1], outdir_operand(o.operands[2]), control_files(o, 3), {}};
  if (std::optional<std::string> b = o.last("-b")) r.bindir = *b;
  if (r.controls.empty()) usage_error("prepare needs control files");
  bool fresh = prepare(r);
  std::printf("%s %zu run directories in %s\n", fresh ? "prepared" : "already prepared:", r.controls.size(),
              o.operands[2].c_str());
  return 0;
}

int step_run(const std::vector<std::string>& args) {
  Options o = parse(args, {"-j"}, {"--force"});
  need_operands(o, 1, 1, "run");
  const fs::path outdir = outdir_operand(o.operands[0]);
  return finish_run(run_local(outdir, jobs_option(o), o.last("--force").has_value()), outdir);
}

int step_submit(const std::vector<std::string>& args) {
  Options o = parse(args, {"--throttle", "--pack", "--partition", "--time", "--account", "--sbatch"}, {"--force"});
  need_operands(o, 1, 1, "submit");
  SubmitOptions s;
  if (std::optional<std::string> t = o.last("--throttle")) s.throttle = positive("--throttle", *t);
  if (std::optional<std::string> p = o.last("--pack")) s.pack = positive("--pack", *p);
  s.force = o.last("--force").has_value();
  for (const char* name : {"--partition", "--time", "--account"})
    if (std::optional<std::string> v = o.last(name)) s.sbatch_args.push_back(std::string(name) + "=" + *v);
  if (auto extra = o.values.find("--sbatch"); extra != o.values.end())
    s.sbatch_args.insert(s.sbatch_args.end(), extra->second.begin(), extra->second.end());
  submit(outdir_operand(o.operands[0]), s);
  return 0;
}

int step_gather(const std::vector<std::string>& args) {
  Options o = parse(args, {});
  need_operands(o, 1, 1, "gather");
  const Tally t = gather(outdir_operand(o.operands[0]));
  std::printf("%s\n", tally_line(t).c_str());
  return t.failed + t.pending == 0 ? 0 : 1;
}

int step_status(const std::vector<std::string>& args) {
  Options o = parse(args, {});
  need_operands(o, 1, 1, "status");
  return show_status(outdir_operand(o.operands[0]));
}

int step_task(const std::vector<std::string>& args) {
  Options o = parse(args, {"--list", "--pack"});
  need_operands(o, 2, 2, "task");
  std::size_t k = 0;
  const std::string& text = o.operands[1];
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), k);
  if (ec != std::errc() || end != text.data() + text.size()) usage_error("task needs a task number, not '" + text + "'");
  const fs::path outdir = outdir_operand(o.operands[0]);
  std::optional<std::string> list = o.last("--list");
  if (!list) {
    const int status = run_one_task(outdir, k);
    sync_file_system(outdir);
    return status;
  }
  const std::optional<std::string> pack = o.last("--pack");
  return run_element(outdir, *list, pack ? positive("--pack", *pack) : 1, k);
}

}  // namespace

std::string usage_text() {
  return "Usage: gst-batch STEP [OPTIONS] ARGUMENTS\n"
         "\n"
         "Runs drevok or fanlir over many control files, each in a run directory of its own,\n"
         "on this machine or as a Slurm job array, and gathers the results.\n"
         "\n"
         "  check   [-j JOBS] [-l LIST] PROGRAM DATADIR [CONTROL...]\n"
         "          run every control file through the program without writing anything;\n"
         "          print CONTROL:LINE: REPORT for each one that would fail\n"
         "  prepare [-b BINDIR] [-l LIST] PROGRAM DATADIR OUTDIR [CONTROL...]\n"
         "          one run directory per control file in OUTDIR, table files linked in\n"
         "  run     [-j JOBS] [--force] OUTDIR\n"
         "          run the tasks that are not done here, JOBS at a time (default: the\n"
         "          number of processors), then gather\n"
         "  submit  [--throttle N] [--pack K] [--force] [--partition P] [--time T]\n"
         "          [--account A] [--sbatch OPTION]... OUTDIR\n"
         "          submit those tasks as Slurm job arrays, K tasks in turn per element\n"
         "          (default: at most 1000 elements), at most N elements of an array at\n"
         "          once, and a gather job after them; print the job ids\n"
         "  gather  OUTDIR   check every result and write OUTDIR/gathered.RES (.PER),\n"
         "                   OUTDIR/index, OUTDIR/failures\n"
         "  status  OUTDIR   count the tasks done, failed and pending\n"
         "  task    OUTDIR K run task K (what every array element does)\n"
         "\n"
         "One run or submit at a time per OUTDIR; run and submit refuse while jobs of an\n"
         "earlier submit are queued or running, unless --force.\n"
         "\n"
         "PROGRAM is drevok or fanlir, found in BINDIR, else beside gst-batch, else on PATH.\n"
         "LIST is a file of control-file names, one a line. Exit status: 0 when every task\n"
         "(or control file) is fine, 1 when one failed or is not done, 2 for bad input.\n"
         "\n"
         "  -h, --help     print this help and exit\n"
         "      --version  print the version and exit\n"
         "\n"
         "See gst-batch(1).\n";
}

int run_command_line(int argc, const char* const* argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return tools::run_reporting_failures("gst-batch", [&] {
    if (args.empty()) usage_error("no step given");
    const std::string step = args[0];
    if (step == "-h" || step == "--help") {
      std::fputs(usage_text().c_str(), stdout);
      return std::fflush(stdout) == 0 ? 0 : 2;
    }
    if (step == "--version") {
      std::fputs("gst-batch (gstcalc) " GST_VERSION "\n", stdout);
      return std::fflush(stdout) == 0 ? 0 : 2;
    }
    args.erase(args.begin());
    static const std::map<std::string, int (*)(const std::vector<std::string>&)> steps = {
        {"check", step_check}, {"prepare", step_prepare}, {"run", step_run},       {"submit", step_submit},
        {"gather", step_gather}, {"status", step_status}, {"task", step_task}};
    auto it = steps.find(step);
    if (it == steps.end()) usage_error("unknown step '" + step + "'");
    return it->second(args);
  });
}

}  // namespace batch
