// gst-plot curves' reading of a control file and of one block of a table file. Input:
// a plan byte (bit 0 the program, bit 1 its control file's name in lower case, bit 2 a
// block chosen by its header, bits 3 to 7 a block number), two bytes of a header
// (AF = b * 0.25, AL = (b - 128) * 0.25), then control file NUL A.GST [NUL B.GST]; the
// block is read from the last table file given.
// Each reader accepts or refuses with a failure, and writes nothing. A control file it
// accepts is its program's and names table files beside it; a block it gives is the one
// chosen, its rows and result line whole, the values it says come from before among
// those the program uses; reading it again gives the same block; and where the run is
// followed, every value the program uses that differs from the file's block read alone
// is named as carried over (a block that carries nothing over gives its file's line).
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drevok/description.h"
#include "fanlir/description.h"
#include "fuzz_support.h"
#include "plot/curve_block.h"
#include "plot/curves.h"
#include "tools/failure.h"

namespace {

namespace fs = std::filesystem;
using fuzz::take_part;

bool same_floats(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

bool same_float(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The block's values and result, bit for bit.
bool same_block(const plot::CurveBlock& a, const plot::CurveBlock& b) {
  return a.number == b.number && same_float(a.AF, b.AF) && same_float(a.AL, b.AL) && same_float(a.GMIN, b.GMIN) &&
         same_float(a.DI, b.DI) && same_floats(a.CUMG, b.CUMG) && same_floats(a.GI, b.GI) && same_floats(a.result, b.result);
}

bool near(float value, float wanted) { return std::fabs(static_cast<double>(value) - wanted) <= 0.00005; }

std::vector<std::string> files_here() {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(".")) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The names the block says come from before: in the order the reader gives them, each
// a value the program uses, or "values" alone.
void check_carried(const plot::CurveBlock& b, const plot::Curves& curves) {
  if (b.carried == std::vector<std::string>{"values"}) return;
  const char* order[] = {"GMIN", "DI", "AF", "AL", "CUMG", "GI"};
  std::size_t at = 0;
  for (const std::string& name : b.carried) {
    while (at < std::size(order) && name != order[at]) ++at;
    fuzz::require(at < std::size(order), "the values carried over, in order");
    fuzz::require(curves.uses(name) || name == "AF" || name == "AL" || name == "CUMG", "a value carried over is used");
    ++at;
  }
}

void check_block(const plot::CurveBlock& b, const plot::BlockChoice& choice, const plot::Curves& curves,
                 const std::string& table, const std::vector<std::string>& run) {
  fuzz::require(b.number >= 1 && (choice.by_position || b.number == choice.number), "the block asked for");
  fuzz::require(!choice.by_position || (near(b.AF, choice.AF) && near(b.AL, choice.AL)), "the block of the header asked for");
  fuzz::require(!b.CUMG.empty() && b.CUMG.size() == b.GI.size(), "a block's rows whole");
  fuzz::require(b.result.empty() || b.result.size() == curves.program().columns.size(), "a result line whole");
  check_carried(b, curves);
  bool in_run = false;
  for (const std::string& r : run) in_run = in_run || fs::equivalent(r, table);
  fuzz::require(b.followed == in_run, "the run followed when the table file is in it");
  if (b.followed && b.carried != std::vector<std::string>{"values"}) {
    // Every value the program uses that differs from the file's block read alone is one
    // the block names as carried over.
    const plot::CurveBlock alone = plot::read_curve_block(table, {b.number, false, 0.0f, 0.0f}, curves);
    auto named = [&](const char* name) { return std::find(b.carried.begin(), b.carried.end(), name) != b.carried.end(); };
    auto told = [&](const char* name, bool used, bool same) {
      fuzz::require(!used || same || named(name), "a value that comes from before is named");
    };
    told("GMIN", curves.uses("GMIN"), same_float(alone.GMIN, b.GMIN));
    told("DI", curves.uses("DI"), same_float(alone.DI, b.DI));
    told("AF", true, same_float(alone.AF, b.AF));
    told("AL", true, same_float(alone.AL, b.AL));
    told("CUMG", true, same_floats(alone.CUMG, b.CUMG));
    told("GI", curves.uses("GI"), same_floats(alone.GI, b.GI));
    if (b.carried.empty()) fuzz::require(same_floats(alone.result, b.result), "a block that carries nothing over gives its file's line");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const unsigned plan = data[0];
  const tables::Description& program = plan & 1 ? fanlir::description() : drevok::description();
  std::string control_name = program.control_file;
  if (plan & 2)
    for (char& c : control_name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const plot::BlockChoice choice{static_cast<int>(plan >> 3) + 1, (plan & 4) != 0, data[1] * 0.25f, (data[2] - 128) * 0.25f};
  std::string_view rest(reinterpret_cast<const char*>(data) + 3, size - 3);
  const std::string_view control = take_part(rest), a = take_part(rest);
  const bool two = !rest.empty();
  const std::string_view b = take_part(rest);

  fuzz::InWorkDir here;
  fuzz::write_file(control_name, control);
  fuzz::write_file("A.GST", a);
  if (two) fuzz::write_file("B.GST", b);
  const std::vector<std::string> before = files_here();
  const std::string dir = fs::current_path().string() + "/";

  plot::ControlFile c{{&program, {100.0f, 20.0f}}, {}};
  try {
    c = plot::read_control_file(dir + control_name);
    fuzz::require(c.question.program == &program, "a control file is its program's, by its name");
    for (const std::string& t : c.tables)
      fuzz::require(t.rfind(dir, 0) == 0 && t.ends_with(".GST"), "a table file beside its control file");
  } catch (const tools::Failure&) {
  }
  const std::unique_ptr<plot::Curves> curves = plot::make_curves(c.question);
  const std::string table = dir + (two ? "B.GST" : "A.GST");
  std::optional<plot::CurveBlock> first;
  try {
    first = plot::read_curve_block(table, choice, *curves, c.tables);
  } catch (const tools::Failure&) {
  }
  if (first) {
    check_block(*first, choice, *curves, table, c.tables);
    const plot::CurveBlock again = plot::read_curve_block(table, choice, *curves, c.tables);
    fuzz::require(same_block(again, *first) && again.carried == first->carried, "a block reads again the same");
  }
  fuzz::require(files_here() == before, "reading writes no file");
  return 0;
}
