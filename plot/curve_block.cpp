#include "plot/curve_block.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>

#include "io/file_name.h"
#include "io/platform.h"
#include "io/text_field.h"
#include "plot/curves.h"
#include "plot/path_parts.h"
#include "tables/frame.h"
#include "tables/parameters.h"
#include "tables/table_reader.h"
#include "tools/failure.h"
#include "tools/line_tracked_run.h"
#include "tools/programs.h"

namespace plot {
namespace {

constexpr double kHeaderTolerance = 0.00005;
// The name the scratch unit is opened under; it never reaches the file system.
constexpr const char* kScratchName = "gst-plot-scratch";

// Runs `body` on a runtime over `platform` whose files are read by line and whose scratch file stays in
// memory (no TMP is left in the user's directory); a failure the record layer or the
// computation raises becomes a tools::Failure naming the file and its line, with the programs'
// own message. `main_file`, read when a failure is reported, stands for the scratch file
// and for faults. Returns the number of main_file's last line read.
long run_tracked(io::Platform& platform, const std::string& main_file, const std::function<void(io::Runtime&)>& body) {
  try {
    return tools::run_line_tracked(platform, main_file, kScratchName, [&](io::Runtime& rt, const tools::LineTrackingPlatform&) { body(rt); });
  } catch (const tools::RunFailure& f) {
    tools::fail(f.file, f.line, f.what());
  }
}

bool near(float a, float b) { return std::fabs(static_cast<double>(a) - b) <= kHeaderTolerance; }

bool chosen(const BlockChoice& c, int number, const tables::Block& b) {
  return c.by_position ? header_near(b.AF, b.AL, c.AF, c.AL) : number == c.number;
}

// The program given, or else the one whose control file the path names (case ignored);
// another name without a program given fails.
const tables::Description* program_of_control_file(const std::string& path, const tables::Description* given) {
  if (given) return given;
  std::string base = base_name(path);
  for (char& ch : base) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  std::string names;
  for (const tables::Description* d : tools::programs()) {
    if (base == d->control_file) return d;
    names.append(names.empty() ? "" : " or ").append(d->control_file);
  }
  tools::fail(path, "a control file not named " + names + " needs --program " + tools::program_names() +
                        ", to tell which program it is for");
}

// The block of the last file whose header lies nearest a position (by distance in AF
// and AL), the first of equals.
struct Nearest {
  int number = 0;
  float AF = 0.0f, AL = 0.0f;
  double distance = 0;
  void offer(int n, const tables::Block& b, const BlockChoice& c) {
    const double d = std::hypot(static_cast<double>(b.AF) - c.AF, static_cast<double>(b.AL) - c.AL);
    if (number != 0 && !(d < distance)) return;
    *this = Nearest{n, b.AF, b.AL, d};
  }
};

// What reading table files gave: the chosen block of the last file (number 0 when none
// was), the blocks of that file and the number of its last line read.
struct Reading {
  CurveBlock block;
  int blocks = 0;
  long last_line = 0;
  Nearest nearest;  // of the blocks of the last file, when chosen by position
};

// Reads the files in turn with one reader, running the program's computation on every
// block, as a run does: from the state a run starts with, or with every value the reader
// keeps set to `seed` for `rows` rows. The block is chosen in the last file.
Reading read_run(io::Platform& platform, const std::vector<std::string>& files, const BlockChoice& choice, const Curves& curves,
                 tables::TableReader reader = {}) {
  assert(!files.empty() && "a run reads at least one table file");
  Reading r;
  std::string current = files.front();
  r.last_line = run_tracked(platform, current, [&](io::Runtime& rt) {
    rt.units.open(tables::kScratchUnit, kScratchName, io::OpenRule::existing_or_new, io::UnitKind::memory);
    for (const std::string& file : files) {
      current = file;
      const bool last = &file == &files.back();
      rt.units.open(tables::kTableUnit, file, io::OpenRule::existing);
      r.blocks = 0;
      reader.read_file(rt, [&](io::Runtime&, const tables::Block& b) {
        ++r.blocks;
        std::vector<float> result = curves.compute(b);
        if (last && choice.by_position) r.nearest.offer(r.blocks, b, choice);
        if (!last || r.block.number != 0 || !chosen(choice, r.blocks, b)) return;
        r.block = CurveBlock{r.blocks, b.AF, b.AL, b.GMIN, b.DI, {b.CUMG.begin(), b.CUMG.end()},
                             {b.GI.begin(), b.GI.end()}, std::move(result), {}, false, {}};
      });
    }
  });
  return r;
}

// The failure of a reading that found no block as chosen.
[[noreturn]] void no_such_block(const std::string& table, const BlockChoice& choice, const Reading& r) {
  char header[96];
  std::snprintf(header, sizeof header, "no block has the header AF %.4f, AL %.4f", static_cast<double>(choice.AF),
                static_cast<double>(choice.AL));
  const std::string blocks = std::to_string(r.blocks) + (r.blocks == 1 ? " block" : " blocks");
  if (choice.by_position && r.nearest.number != 0) {
    char nearest[96];
    std::snprintf(nearest, sizeof nearest, "; the nearest is block %d (AF %.4f, AL %.4f) of ", r.nearest.number,
                  static_cast<double>(r.nearest.AF), static_cast<double>(r.nearest.AL));
    tools::fail(table, r.last_line, header + (nearest + table) + ", which ends after " + blocks);
  }
  std::string what = choice.by_position ? header : "block " + std::to_string(choice.number) + " asked for";
  tools::fail(table, r.last_line, what + ", but the file ends after " + blocks);
}

// A value that no table file is likely to give, for the values an earlier file leaves.
constexpr float kSeed = 12345.678f;

// The values of the block, read from the table file alone, that come from before the
// file: those the program uses that differ when the reader starts from kSeed instead
// of 0.
std::vector<std::string> carried_values(io::Platform& platform, const std::string& table, const BlockChoice& choice, const Curves& curves,
                                        const Reading& alone) {
  Reading seeded;
  tables::TableReader seed;
  seed.keep_values(kSeed, static_cast<int>(alone.last_line));
  try {
    seeded = read_run(platform, {table}, choice, curves, std::move(seed));
  } catch (const tools::Failure&) {
    return {"values"};  // the values from before change what the file gives
  }
  const CurveBlock& a = alone.block;
  const CurveBlock& b = seeded.block;
  std::vector<std::string> names;
  auto differ = [&](const char* name, bool used, bool d) {
    if (used && d) names.emplace_back(name);
  };
  differ("GMIN", curves.uses("GMIN"), a.GMIN != b.GMIN);
  differ("DI", curves.uses("DI"), a.DI != b.DI);
  differ("AF", true, a.AF != b.AF);
  differ("AL", true, a.AL != b.AL);
  differ("CUMG", true, a.CUMG != b.CUMG);
  differ("GI", curves.uses("GI"), a.GI != b.GI);
  return names;
}

// Whether the names carried over account for every value the program uses in which the
// block read by following the run differs from its file's block read alone. They may
// not: what a run carries over can also move where the file's blocks start, and then
// the block as a whole comes from before.
bool carried_explains(const CurveBlock& followed, const CurveBlock& alone, const Curves& curves) {
  auto named = [&](const char* name) {
    for (const std::string& n : followed.carried)
      if (n == name) return true;
    return false;
  };
  auto explained = [&](const char* name, bool used, bool differ) { return !used || !differ || named(name); };
  return explained("GMIN", curves.uses("GMIN"), followed.GMIN != alone.GMIN) &&
         explained("DI", curves.uses("DI"), followed.DI != alone.DI) && explained("AF", true, followed.AF != alone.AF) &&
         explained("AL", true, followed.AL != alone.AL) && explained("CUMG", true, followed.CUMG != alone.CUMG) &&
         explained("GI", curves.uses("GI"), followed.GI != alone.GI);
}

// Where the table file first stands among the run's table files, or npos.
std::size_t place_in_run(io::Platform& platform, const std::string& table, const std::vector<std::string>& run) {
  const std::string full = platform.full_path(table);
  for (std::size_t i = 0; i < run.size(); ++i)
    if (io::same_name(platform.full_path(run[i]), full)) return i;
  return std::string::npos;
}

// The block of a followed reading, with the values the file leaves to the one before
// named: the file is read alone for the same block, and from a seeded state. `asked`:
// the choice a failure names.
CurveBlock with_carried(io::Platform& platform, const std::string& table, Reading followed, const std::string& before,
                        const BlockChoice& asked, const Curves& curves) {
  followed.block.followed = true;
  followed.block.carried_from = before;
  const BlockChoice by_number{followed.block.number, false, 0.0f, 0.0f};
  const Reading alone = read_run(platform, {table}, by_number, curves);
  if (alone.block.number == 0) no_such_block(table, asked, alone);
  CurveBlock shown = std::move(followed.block);
  shown.carried = carried_values(platform, table, by_number, curves, alone);
  if (!carried_explains(shown, alone.block, curves)) shown.carried = {"values"};
  return shown;
}

}  // namespace

bool header_near(float AF, float AL, float af, float al) { return near(AF, af) && near(AL, al); }

RunLines::RunLines(io::Platform& platform, const std::vector<std::string>& run, const Curves& curves) : run_(run) {
  if (run_.empty()) return;
  std::string current = run_.front();
  try {
    run_tracked(platform, current, [&](io::Runtime& rt) {
      rt.units.open(tables::kScratchUnit, kScratchName, io::OpenRule::existing_or_new, io::UnitKind::memory);
      tables::TableReader reader;
      for (std::size_t i = 0; i < run_.size(); ++i) {
        current = run_[i];
        starts_.push_back(reader);
        rt.units.open(tables::kTableUnit, current, io::OpenRule::existing);
        int number = 0;
        reader.read_file(rt, [&](io::Runtime&, const tables::Block& b) {
          ++number;
          const tables::Description& program = curves.program();
          float values[tables::kMaxColumns];
          tables::ValueKind kinds[tables::kMaxColumns] = {};
          const bool written = program.compute(b, curves.question().parameters, values, kinds);
          // The kinds of the values after AF and AL (the computation gives AF's and AL's first).
          Line l{i, number, b.AF, b.AL, {}};
          std::copy(kinds + 2, kinds + program.columns.size(), l.kinds.begin());
          (written ? lines_ : unwritten_).push_back(std::move(l));
        });
      }
    });
  } catch (const tools::Failure& f) {
    end_ = f;
  }
}

CurveBlock RunLines::block(io::Platform& platform, std::size_t k, const Curves& curves) const {
  assert(k >= 1 && "lines count from 1");
  if (k > lines_.size()) {
    if (end_) throw *end_;
    tools::fail("the run writes " + std::to_string(lines_.size()) + (lines_.size() == 1 ? " line" : " lines") + ", not " +
                std::to_string(k));
  }
  const Line& l = lines_[k - 1];
  const std::string& table = run_[l.file];
  const BlockChoice by_number{l.block, false, 0.0f, 0.0f};
  Reading followed = read_run(platform, {table}, by_number, curves, starts_[l.file]);
  if (followed.block.number == 0) no_such_block(table, by_number, followed);  // the file changed since
  return with_carried(platform, table, std::move(followed), l.file > 0 ? run_[l.file - 1] : std::string(), by_number, curves);
}

CurveBlock read_curve_block(io::Platform& platform, const std::string& table, const BlockChoice& choice, const Curves& curves,
                            const std::vector<std::string>& run) {
  // Where the run is followed, the block is chosen by its header as the run reads it (a
  // header carried over from the file before included), then read alone by its number.
  if (const std::size_t at = place_in_run(platform, table, run); at != std::string::npos) {
    Reading followed = read_run(platform, {run.begin(), run.begin() + static_cast<std::ptrdiff_t>(at) + 1}, choice, curves);
    if (followed.block.number == 0) {
      // As the file alone reports it, where it holds no such block either.
      if (const Reading alone = read_run(platform, {table}, choice, curves); alone.block.number == 0) no_such_block(table, choice, alone);
      no_such_block(table, choice, followed);
    }
    return with_carried(platform, table, std::move(followed), at > 0 ? run[at - 1] : std::string(), choice, curves);
  }
  const Reading alone = read_run(platform, {table}, choice, curves);
  if (alone.block.number == 0) no_such_block(table, choice, alone);
  CurveBlock shown = alone.block;
  shown.carried = carried_values(platform, table, choice, curves, alone);
  return shown;
}

ControlFile read_control_file(io::Platform& platform, const std::string& path, const tables::Description* program) {
  ControlFile c;
  c.question.program = program_of_control_file(path, program);
  const std::string dir = path.substr(0, path.size() - base_name(path).size());
  run_tracked(platform, path, [&](io::Runtime& rt) {
    rt.units.open(tables::kControlUnit, path, io::OpenRule::existing);
    char NAME[8];
    io::read_text_field(rt.units, tables::kControlUnit, NAME, false);
    tables::read_parameters(rt.units, *c.question.program, c.question.parameters);
    while (io::read_text_field(rt.units, tables::kControlUnit, NAME, true) == 0)
      c.tables.push_back(dir + io::trim_file_name(tables::file_name(NAME, tables::kTableExtension)));
  });
  return c;
}

CurveBlock read_curve_block(const std::string& table, const BlockChoice& choice, const Curves& curves,
                            const std::vector<std::string>& run) {
  return read_curve_block(io::platform(), table, choice, curves, run);
}

ControlFile read_control_file(const std::string& path, const tables::Description* program) {
  return read_control_file(io::platform(), path, program);
}

}  // namespace plot
