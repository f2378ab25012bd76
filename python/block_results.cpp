/*
 * Computes drevok's and fanlir's values for blocks held as columns and lays them out flat, a row
 * of m entries per block for m parameter values. blocks_problem must have returned an empty text
 * before return_levels or return_periods runs, since block_at slices the row columns unchecked.
 * Both computations go through each_block, which turns an arithmetic fault into a
 * tools::RunFailure; the columns filled so far are then lost.
 */
#include "python/block_results.h"

#include <cassert>
#include <cmath>
#include <limits>

#include "drevok/threshold_search.h"
#include "fanlir/interpolation.h"
#include "tools/run_failure.h"

namespace gstpy {
namespace {

// The block numbered i (from 0) as the program's computations take it.
tables::Block block_at(const Blocks& b, std::size_t i) {
  // With first_row 3 and rows 2 the block takes entries 3 and 4 of CUMG and GI. The casts need the
  // ranges blocks_problem checks.
  const auto first = static_cast<std::size_t>(b.first_row[i]);
  const auto n = static_cast<std::size_t>(b.rows[i]);
  return tables::Block{b.AF[i], b.AL[i], static_cast<int>(n), b.GMIN, b.DI, b.CUMG.subspan(first, n),
                       b.GI.subspan(first, n)};
}

// Runs step(i) for every block; a fault becomes a RunFailure naming the block's place.
template <class Step>
void each_block(const Blocks& b, Step step) {
  // Gone when NDEBUG is defined, so callers check the blocks themselves.
  assert(blocks_problem(b).empty());
  // Declared outside the try so that the handler still knows which block faulted.
  std::size_t i = 0;
  try {
    for (; i < b.AF.size(); ++i) step(i);
  } catch (const io::ArithFault& f) {
    throw tools::run_failure(f, b.file, b.line.empty() ? 0 : static_cast<long>(b.line[i]));
  }
}

}  // namespace

std::string rows_problem(std::span<const std::int64_t> rows) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string at = " (rows[" + std::to_string(i) + "] is " + std::to_string(rows[i]) + ")";
    if (rows[i] < 1) return "block " + std::to_string(i) + " has no rows" + at;
    // block_at narrows the count to int, where a larger one would change.
    if (rows[i] > std::numeric_limits<int>::max())
      return "block " + std::to_string(i) + " has more rows than a table file can give" + at;
  }
  return {};
}

std::string blocks_problem(const Blocks& b) {
  const std::size_t n = b.AF.size();
  // An empty line column is allowed: it reports n and so passes.
  for (const auto& [name, size] : {std::pair{"al", b.AL.size()}, {"first_row", b.first_row.size()}, {"rows", b.rows.size()},
                                   {"line", b.line.empty() ? n : b.line.size()}})
    if (size != n)
      return std::string("the per-block arrays differ in length: ") + name + " has " + std::to_string(size) +
             " entries, af " + std::to_string(n);
  if (b.GI.size() != b.CUMG.size())
    return "gi and cumg differ in length: gi has " + std::to_string(b.GI.size()) + " entries, cumg " +
           std::to_string(b.CUMG.size());
  if (!std::isfinite(b.GMIN)) return "gmin is not a finite number";
  if (!std::isfinite(b.DI)) return "di is not a finite number";
  for (const auto& [name, values] : {std::pair{"af", b.AF}, {"al", b.AL}, {"gi", b.GI}, {"cumg", b.CUMG}})
    for (std::size_t i = 0; i < values.size(); ++i)
      if (!std::isfinite(values[i])) return std::string(name) + "[" + std::to_string(i) + "] is not a finite number";
  // Comes before the range check below, whose conversion to unsigned would wrap a negative count.
  if (std::string why = rows_problem(b.rows); !why.empty()) return why;
  for (std::size_t i = 0; i < n; ++i) {
    const std::int64_t first = b.first_row[i], rows = b.rows[i];
    // Summed unsigned, as a first_row near the int64 limit would overflow a signed sum. Of 10
    // rows, first_row 7 with rows 3 gives 10 and passes; first_row 8 gives 11 and fails.
    if (first < 0 || static_cast<std::uint64_t>(first) + static_cast<std::uint64_t>(rows) > b.CUMG.size())
      return "block " + std::to_string(i) + " reaches beyond the rows (first_row[" + std::to_string(i) + "] is " +
             std::to_string(first) + ", rows[" + std::to_string(i) + "] " + std::to_string(rows) + ", of " +
             std::to_string(b.CUMG.size()) + " rows)";
  }
  return {};
}

LevelColumns return_levels(const Blocks& b, float TMAX, std::span<const float> PER) {
  LevelColumns c;
  const std::size_t n = b.AF.size(), m = PER.size();
  c.AF.assign(b.AF.begin(), b.AF.end());
  c.AL.assign(b.AL.begin(), b.AL.end());
  for (auto* v : {&c.B, &c.BL, &c.BR}) v->resize(n * m);
  for (auto* k : {&c.B_kind, &c.BL_kind, &c.BR_kind}) k->resize(n * m);
  // One buffer for all blocks, so each block's values are copied out before the next call.
  std::vector<drevok::Levels> levels(m);
  each_block(b, [&](std::size_t i) {
    drevok::BPER_many(block_at(b, i), TMAX, PER, levels);
    for (std::size_t k = 0; k < m; ++k) {
      const drevok::Levels& r = levels[k];
      // For m = 3, value 1 of block 2 lands at 2 * 3 + 1 = 7.
      const std::size_t at = i * m + k;
      c.B[at] = r.B;
      c.BL[at] = r.BL;
      c.BR[at] = r.BR;
      c.B_kind[at] = static_cast<std::uint8_t>(r.B_kind);
      c.BL_kind[at] = static_cast<std::uint8_t>(r.BL_kind);
      c.BR_kind[at] = static_cast<std::uint8_t>(r.BR_kind);
    }
  });
  return c;
}

PeriodColumns return_periods(const Blocks& b, float TMAX, std::span<const float> BALL) {
  PeriodColumns c;
  const std::size_t n = b.AF.size(), m = BALL.size();
  c.AF.assign(b.AF.begin(), b.AF.end());
  c.AL.assign(b.AL.begin(), b.AL.end());
  c.T.resize(n * m);
  c.T_kind.resize(n * m);
  each_block(b, [&](std::size_t i) {
    const tables::Block block = block_at(b, i);
    for (std::size_t k = 0; k < m; ++k) {
      const std::optional<float> T = fanlir::return_period(block, TMAX, BALL[k]);
      // An empty T still takes its place, as NaN, so that later entries keep their positions.
      c.T[i * m + k] = T.value_or(std::numeric_limits<float>::quiet_NaN());
      c.T_kind[i * m + k] = static_cast<std::uint8_t>(fanlir::period_kind(T));
    }
  });
  return c;
}

}  // namespace gstpy
