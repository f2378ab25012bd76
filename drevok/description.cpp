/*
 * Describes the return-level program to the table frame as data plus two functions, one giving the
 * line layout and one computing a block's values. The column list, the layout's five fields and
 * the values written by levels_line share one order, so a change to one must be made in all three.
 */
#include "drevok/description.h"

#include "drevok/threshold_search.h"
#include "tables/frame.h"

namespace drevok {
namespace {

constexpr std::size_t kParameterReads[] = {2};
constexpr tables::ResultColumn kColumns[] = {{"AF", false}, {"AL", false}, {"B", true}, {"BL", true}, {"BR", true}};
constexpr int kCloses[] = {tables::kControlUnit, tables::kResultUnit, tables::kTableUnit};

// A result line: blank 1, five times (blank 2, field 8.4): 51 characters.
const io::RecordLayout& result_layout() {
  static const io::RecordLayout layout = {io::blank(1), io::group(5, {io::blank(2), io::field(8, 4)})};
  return layout;
}

// The block's header and its three levels, and what each is.
bool levels_line(const tables::Block& b, const tables::Parameters& p, float* values, tables::ValueKind* kinds) {
  const Levels r = BPER(b, p[kTMAX], p[kPER]);
  values[0] = b.AF;
  values[1] = b.AL;
  values[2] = r.B;
  values[3] = r.BL;
  values[4] = r.BR;
  // The caller may pass null when it wants only the values; AF and AL come straight from the
  // block, so they are plain values.
  if (kinds) {
    kinds[0] = kinds[1] = tables::ValueKind::value;
    kinds[2] = r.B_kind;
    kinds[3] = r.BL_kind;
    kinds[4] = r.BR_kind;
  }
  return true;
}

}  // namespace

const tables::Description& description() {
  // Built once, on the first call; the initializers go by position, so their order matters.
  static const tables::Description d{
      "drevok", "return levels", "levels", "DREVOK.DAT", ".RES", {"TMAX", "PER"}, kParameterReads,
      &result_layout, kColumns, kNoLevel, kCloses, &levels_line,
  };
  return d;
}

}  // namespace drevok
