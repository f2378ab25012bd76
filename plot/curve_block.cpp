#include "plot/curve_block.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>

#include "drevok/program.h"
#include "fanlir/interpolation.h"
#include "fanlir/program.h"
#include "io/error_report.h"
#include "io/text_field.h"
#include "plot/failure.h"
#include "plot/path_parts.h"
#include "tables/frame.h"
#include "tables/table_reader.h"
#include "tools/paced_platform.h"

namespace plot {
namespace {

constexpr double kHeaderTolerance = 0.00005;
// The name the scratch unit is opened under; it never reaches the file system.
constexpr const char* kScratchName = "gst-plot-scratch";

// Runs `body` on a runtime whose files are read by line and whose scratch file stays in
// memory (no TMP is left in the user's directory); a failure the record layer or the
// computation raises becomes a Failure naming the file and its line, with the programs'
// own message. `main_file` stands for the scratch file and for faults.
// Returns the number of main_file's last line read.
long run_paced(const std::string& main_file, const std::function<void(io::Runtime&)>& body) {
  tools::PacedPlatform paced(io::platform(), kScratchName);
  io::Platform* previous = io::set_platform(&paced);
  struct Restore {
    io::Platform* p;
    ~Restore() { io::set_platform(p); }
  } restore{previous};
  io::Runtime rt;
  try {
    body(rt);
    rt.units.close_all();
    return paced.line_of(main_file);
  } catch (const io::RunError& e) {
    std::string file = e.file == kScratchName ? main_file : e.file;
    fail(file, paced.line_of(file), io::run_error_message(e.number) + std::string(" (") + io::error_code('F', e.number) + ")");
  } catch (const io::ArithFault& f) {
    fail(main_file, paced.line_of(main_file),
         io::arith_fault_message(f.number) + std::string(" (") + io::error_code('M', f.number) + ")");
  }
}

bool near(float a, float b) { return std::fabs(static_cast<double>(a) - b) <= kHeaderTolerance; }

bool chosen(const BlockChoice& c, int number, const tables::Block& b) {
  return c.by_position ? near(b.AF, c.AF) && near(b.AL, c.AL) : number == c.number;
}

std::string upper_base_name(const std::string& path) {
  std::string base = base_name(path);
  for (char& ch : base) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return base;
}

}  // namespace

CurveBlock read_curve_block(const std::string& table, const BlockChoice& choice, const CurveQuestion& q) {
  CurveBlock found;
  int blocks = 0;
  const long last_line = run_paced(table, [&](io::Runtime& rt) {
    rt.units.open(tables::kScratchUnit, kScratchName, io::OpenRule::existing_or_new, io::UnitKind::memory);
    rt.units.open(tables::kTableUnit, table, io::OpenRule::existing);
    tables::TableReader reader;
    reader.read_file(rt, [&](io::Runtime&, const tables::Block& b) {
      ++blocks;
      drevok::Levels levels{};
      std::optional<float> T;
      if (q.question == Question::levels) {
        levels = drevok::BPER(b, q.TMAX, q.PER);
      } else {
        T = fanlir::return_period(b, q.TMAX, q.BALL);
      }
      if (found.number != 0 || !chosen(choice, blocks, b)) return;
      found = CurveBlock{blocks, b.AF, b.AL, b.GMIN, b.DI, {b.CUMG.begin(), b.CUMG.end()},
                         {b.GI.begin(), b.GI.end()}, levels, T};
    });
  });
  if (found.number != 0) return found;
  char header[96];
  std::snprintf(header, sizeof header, "no block has the header AF %.4f, AL %.4f", static_cast<double>(choice.AF),
                static_cast<double>(choice.AL));
  std::string what = choice.by_position ? header : "block " + std::to_string(choice.number) + " asked for";
  fail(table, last_line,
       what + ", but the file ends after " + std::to_string(blocks) + (blocks == 1 ? " block" : " blocks"));
}

CurveQuestion read_control_file(const std::string& path) {
  CurveQuestion q;
  const std::string base = upper_base_name(path);
  if (base == "DREVOK.DAT") {
    q.question = Question::levels;
  } else if (base == "FANLIR.DAT") {
    q.question = Question::period;
  } else {
    fail(path, 0, "a control file must be named DREVOK.DAT or FANLIR.DAT, to tell which program it is for");
  }
  run_paced(path, [&](io::Runtime& rt) {
    rt.units.open(tables::kControlUnit, path, io::OpenRule::existing);
    char NAME[8];
    io::read_text_field(rt.units, tables::kControlUnit, NAME, false);
    if (q.question == Question::levels) {
      drevok::Parameters p;
      drevok::read_parameters(rt.units, p);
      q.TMAX = p.TMAX;
      q.PER = p.PER;
    } else {
      fanlir::Parameters p;
      fanlir::read_parameters(rt.units, p);
      q.TMAX = p.TMAX;
      q.BALL = p.BALL;
    }
  });
  return q;
}

}  // namespace plot
