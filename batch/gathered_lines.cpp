#include "batch/gathered_lines.h"

#include <algorithm>
#include <cassert>
#include <span>
#include <string_view>

#include "batch/check_platform.h"
#include "batch/field_escape.h"
#include "batch/memory_platform.h"
#include "batch/run_dir.h"
#include "batch/task_state.h"
#include "io/platform.h"
#include "io/record_layout.h"
#include "io/run_error.h"
#include "tables/frame.h"
#include "tools/atomic_file.h"
#include "tools/file_bytes.h"
#include "tools/line_origins.h"
#include "tools/line_tracked_run.h"
#include "tools/lines.h"
#include "tools/numbers.h"
#include "tools/process_pool.h"

namespace batch {
namespace {

// How many children of the pool share the tasks, per job at a time.
constexpr std::size_t kChunksPerJob = 4;

// Where the child of chunk c leaves the rows of its tasks' lines for the parent: a
// hidden file beside the record.
fs::path part_path(const fs::path& outdir, const std::string& record, std::size_t c) {
  return outdir / ("." + record + ".part" + std::to_string(c + 1));
}

// Runs task t's control file (its run directory's copy) on its tables and appends the
// record's rows of its lines to `rows`; "" when the run gives exactly `lines`, else how
// it does not.
std::string task_rows(const fs::path& outdir, const Manifest& m, const GatheredTask& t,
                      std::span<const std::string_view> lines, std::string& rows) {
  const tables::Description& program = m.kind();
  if (!t.parameters) return "its control file's parameters cannot be read";
  const std::optional<std::string> control = tools::read_file(run_dir(outdir, t.k) / program.control_file);
  if (!control) return "its control file in its run directory cannot be read";
  CheckPlatform platform(program.control_file, *control, m.datadir);
  std::size_t n = 0;
  std::string differs, formatted;
  const tables::BlockWatch watch = [&](const tables::WatchedBlock& w) {
    if (!w.written || !differs.empty() || ++n > lines.size()) return;
    io::format_record(program.result_layout(), w.values, formatted);
    const std::size_t line = t.first_line + n - 1;
    if (formatted != lines[n - 1]) {
      differs = "the gathered file's line " + std::to_string(line) + " is not what its block (" + escape_field(std::string(w.table)) +
                " block " + std::to_string(w.number) + ") gives now";
      return;
    }
    const tools::LineOrigin o{line, t.k, t.control, *t.parameters, std::string(w.table), w.number, w.block.AF, w.block.AL,
                              std::vector<tables::ValueKind>(w.kinds.begin() + 2, w.kinds.end())};
    rows += tools::line_origins_row(program, o);
  };
  try {
    tools::run_line_tracked(platform, program.control_file,
                            [&](io::Runtime& rt, const tools::LineTrackingPlatform&) { tables::run_steps(rt, program, &watch); });
  } catch (const tools::RunFailure& f) {
    return "its run on its tables now fails: " + fold_report(f.report);
  }
  if (!differs.empty()) return differs;
  if (n != lines.size())
    return "its run on its tables gives " + std::to_string(n) + " lines where it has " + std::to_string(lines.size());
  return "";
}

// The lines of the gathered text, without their ends.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> out;
  tools::Lines lines(text);
  for (std::string_view line; lines.next(line);) out.push_back(line);
  return out;
}

// Removes the file if it is there.
void remove_file(const fs::path& path) {
  if (io::platform().exists(path.string())) io::platform().remove(path.string());
}

// Why task t's tables may no longer give its lines: the first of them whose bytes are
// not those its run read, or that its run recorded none; "" when they are.
std::string stale_table(const GatheredTask& t) {
  bool hashed = false;
  for (const RunInput& in : t.record.inputs) {
    if (in.kind != RunInput::Kind::table) continue;
    hashed = true;
    const std::optional<std::string> bytes = tools::read_file(in.path);
    if (!bytes || content_hash(*bytes) != in.hash) return "; its table file " + escape_field(in.path) + " changed since its run";
  }
  return hashed ? "" : "; its run recorded no hashes of its tables to tell whether one changed since";
}

// The tasks that disagree: the first of them (its position in the list), what it gives,
// and how many do.
struct Disagreement {
  std::size_t first = 0;
  std::string what;
  std::size_t count = 0;
};

// A chunk's answer for the parent: "" when all its tasks agree, else "FIRST COUNT\nWHAT".
std::string disagreement_answer(const Disagreement& d) {
  return std::to_string(d.first).append(" ").append(std::to_string(d.count)).append("\n").append(d.what);
}
std::optional<Disagreement> parse_disagreement(std::string_view answer) {
  const std::size_t blank = answer.find(' '), nl = answer.find('\n');
  if (blank == std::string_view::npos || nl == std::string_view::npos || nl < blank) return std::nullopt;
  const std::optional<std::size_t> first = tools::parse_whole<std::size_t>(answer.substr(0, blank));
  const std::optional<std::size_t> count = tools::parse_whole<std::size_t>(answer.substr(blank + 1, nl - blank - 1));
  if (!first || !count) return std::nullopt;
  return Disagreement{*first, std::string(answer.substr(nl + 1)), *count};
}

// The line that says which task disagrees, how and why, and how many more do.
std::string disagreement_line(const std::vector<GatheredTask>& tasks, const Disagreement& d) {
  const GatheredTask& t = tasks[d.first];
  std::string line = "task " + task_name(t.k) + " (control file " + escape_field(t.control) + "): " + d.what + stale_table(t);
  if (d.count > 1) line.append(" (and ").append(std::to_string(d.count - 1)).append(d.count == 2 ? " more task)" : " more tasks)");
  return line;
}

// The tasks [begin, end) of each of `chunks` runs of a pool, in order.
std::pair<std::size_t, std::size_t> chunk_tasks(std::size_t tasks, std::size_t chunks, std::size_t c) {
  return {tasks * c / chunks, tasks * (c + 1) / chunks};
}

// The values a parameter takes, ascending, as the note lists them: all of up to eight,
// else the range.
std::string listed_values(std::vector<float> values) {
  std::string out;
  if (values.size() > 8)
    return out.append("from ").append(tools::shortest_decimal(values.front())).append(" to ").append(tools::shortest_decimal(values.back()));
  for (const float v : values) out.append(out.empty() ? "" : ", ").append(tools::shortest_decimal(v));
  return out;
}

}  // namespace

std::string line_origins_name(const std::string& gathered) {
  return fs::path(gathered).replace_extension(tools::kLineOriginsExtension).string();
}

std::optional<tables::Parameters> control_parameters(const tables::Description& program, const std::string& control_text) {
  MemoryPlatform memory;
  memory.hold(program.control_file, control_text);
  io::UnitTable units(memory);
  try {
    return tables::read_control(units, program, [](const std::string&) {});
  } catch (const io::RunError&) {
  } catch (const io::ArithFault&) {
  }
  return std::nullopt;
}

std::optional<std::string> parameters_note(const tables::Description& program, const std::string& gathered,
                                           const std::vector<GatheredTask>& tasks, bool recorded) {
  std::string differ;
  for (std::size_t p = 0; p < 2; ++p) {
    std::vector<float> values;
    for (const GatheredTask& t : tasks)
      if (t.lines > 0 && t.parameters) values.push_back((*t.parameters)[p]);
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    if (values.size() < 2) continue;
    differ.append(differ.empty() ? "" : " and ").append(std::to_string(values.size())).append(" values of ");
    differ.append(program.parameter_names[p]).append(": ").append(listed_values(values));
  }
  if (differ.empty()) return std::nullopt;
  return gathered + " holds lines of " + differ + "; " +
         (recorded ? line_origins_name(gathered) + " gives each line's" : std::string(kProvenanceFile) + " gives each task's");
}

bool write_line_origins(const fs::path& outdir, const std::string& gathered, const Manifest& m,
                        const std::vector<GatheredTask>& tasks, unsigned jobs, std::vector<std::string>& notes) {
  const tables::Description& program = m.kind();
  const std::string record = line_origins_name(gathered);
  const std::optional<std::string> text = tools::read_file((outdir / gathered).string());
  const std::vector<std::string_view> lines = text ? split_lines(*text) : std::vector<std::string_view>();
  std::size_t expected = 0;
  for (const GatheredTask& t : tasks) {
    assert(t.first_line == expected + 1);
    expected += t.lines;
  }
  std::optional<std::string> refusal;
  if (!text || lines.size() != expected) {
    refusal = "the gathered file does not hold the lines of its tasks";
  } else {
    tools::AtomicFile out((outdir / record).string());
    out.append(tools::line_origins_header(program));
    // A few tasks to a child: a child costs more than a small task's run.
    const std::size_t chunks = std::min<std::size_t>(tasks.size(), std::size_t{std::max(1u, jobs)} * kChunksPerJob);
    std::optional<Disagreement> found;
    std::vector<std::optional<std::string>> parts(chunks);
    std::size_t next = 0;  // the first chunk whose rows are not yet out
    tools::run_pool(
        chunks, std::max(1u, jobs),
        [&](std::size_t c) {
          const auto [begin, end] = chunk_tasks(tasks.size(), chunks, c);
          std::string rows;
          std::optional<Disagreement> d;
          for (std::size_t i = begin; i < end; ++i) {
            const GatheredTask& t = tasks[i];
            std::string what = task_rows(outdir, m, t, std::span(lines).subspan(t.first_line - 1, t.lines), rows);
            if (what.empty()) continue;
            if (!d) d = Disagreement{i, std::move(what), 0};
            ++d->count;
          }
          if (d) return disagreement_answer(*d);
          tools::write_file_atomically(part_path(outdir, record, c).string(), rows, false);
          return std::string();
        },
        [&](std::size_t c, const std::optional<std::string>& answer) {
          const fs::path part = part_path(outdir, record, c);
          std::optional<Disagreement> d;
          if (!answer) d = Disagreement{chunk_tasks(tasks.size(), chunks, c).first, "its run on its tables ended abnormally", 1};
          else if (!answer->empty()) d = parse_disagreement(*answer);
          else if (!(parts[c] = tools::read_file(part.string()))) d = Disagreement{chunk_tasks(tasks.size(), chunks, c).first, "its rows were lost", 1};
          remove_file(part);
          if (d) {
            const std::size_t before = found ? found->count : 0;
            if (!found || d->first < found->first) found = d;
            found->count = before + d->count;
          }
          for (; next < chunks && parts[next]; ++next) {
            out.append(*parts[next]);
            parts[next].reset();
          }
          return true;
        });
    if (found) refusal = disagreement_line(tasks, *found);
    else out.commit();
  }
  if (refusal) {
    remove_file(outdir / record);
    notes.push_back(record + " not written, it would be false: " + *refusal);
  }
  if (const std::optional<std::string> note = parameters_note(program, gathered, tasks, !refusal)) notes.push_back(*note);
  return !refusal;
}

}  // namespace batch
