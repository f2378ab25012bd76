#include "fanlir/description.h"

#include <optional>

#include "fanlir/interpolation.h"
#include "tables/frame.h"

namespace fanlir {
namespace {

constexpr std::size_t kParameterReads[] = {1, 1};
constexpr tables::ResultColumn kColumns[] = {{"AF", false}, {"AL", false}, {"T", false}};
constexpr int kCloses[] = {tables::kControlUnit, tables::kResultUnit};

// A result line: blank 1, twice (blank 2, field 8.4), blank 2, field 10.0: 33 characters.
const io::RecordLayout& result_layout() {
  static const io::RecordLayout layout = {io::blank(1), io::group(2, {io::blank(2), io::field(8, 4)}), io::blank(2),
                                          io::field(10, 0)};
  return layout;
}

// The block's header and its return period, when the block has one; without one, the
// period's kind says the line is not written.
bool period_line(const tables::Block& b, const tables::Parameters& p, float* values, tables::ValueKind* kinds) {
  const std::optional<float> T = return_period(b, p[kTMAX], p[kBALL]);
  if (kinds) {
    kinds[0] = kinds[1] = tables::ValueKind::value;
    kinds[2] = period_kind(T);
  }
  if (!T) return false;
  values[0] = b.AF;
  values[1] = b.AL;
  values[2] = *T;
  return true;
}

}  // namespace

const tables::Description& description() {
  // No column is marked: the marker is never looked for.
  static const tables::Description d{
      "fanlir", "return periods", "periods", "FANLIR.DAT", ".PER", {"TMAX", "BALL"}, kParameterReads,
      &result_layout, kColumns, 0.0f, kCloses, &period_line,
  };
  return d;
}

}  // namespace fanlir
