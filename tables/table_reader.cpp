#include "tables/table_reader.h"

#include <algorithm>
#include <new>

#include "io/checked_math.h"
#include "io/free_format_reader.h"
#include "io/text_field.h"
#include "io/text_reread.h"

namespace tables {

using io::read_free_format;

namespace {

// The width of the text field a table line is read into.
constexpr std::size_t kLineWidth = 80;

// The character in column i + 1 of the field the record fills.
char column(std::string_view record, std::size_t i) { return i < record.size() ? record[i] : ' '; }

}  // namespace

void TableReader::make_room(io::UnitTable& u, int rows) {
  auto need = static_cast<std::size_t>(rows);
  std::size_t size = std::max(need, 2 * CUMG.size());
  try {
    CUMG.resize(size, 0.0f);
    GI.resize(size, 0.0f);
    COUNT.resize(size, 0.0f);
  } catch (const std::bad_alloc&) {
    io::raise(io::err::no_memory, io::Statement::read, u.at(kTableUnit).name());
  }
}

void TableReader::keep_values(float v, int rows) {
  GMIN = DI = AF = AL = NONC = X1 = X2 = X3 = v;
  CUMG.assign(static_cast<std::size_t>(rows), v);
  GI.assign(static_cast<std::size_t>(rows), v);
  COUNT.assign(static_cast<std::size_t>(rows), v);  // the tables grow together
}

void TableReader::read_file(io::Runtime& rt, const BlockStep& step) {
  io::UnitTable& u = rt.units;
  SML = 1.0E-6f;
  float* const preamble[] = {&GMIN, &DI};
  read_free_format(u, kTableUnit, {}, false);
  read_free_format(u, kTableUnit, preamble, false);
  read_free_format(u, kTableUnit, {}, false);
  float* const header[] = {&AF, &AL};
  while (read_free_format(u, kTableUnit, header, true) == 0)
    if (!read_block(rt, step)) return;
}

bool TableReader::read_block(io::Runtime& rt, const BlockStep& step) {
  io::UnitTable& u = rt.units;
  float* const header[] = {&AF, &AL};
  N = 0;
  for (;;) {
    N += 1;
    if (static_cast<std::size_t>(N) > CUMG.size()) make_room(u, N);
    // The line is read as a text field of kLineWidth columns (the record's first
    // characters, blank-filled) and re-read through the scratch unit.
    std::string_view record;
    if (io::read_text_record(u, kTableUnit, record, true) < 0) return false;
    if (column(record, 3) != '.') {  // a header line: the block starts again
      if (io::reread_text_field(u, rt.console, kScratchUnit, record, kLineWidth, header, true) < 0) return false;
      N = 0;
      continue;
    }
    std::size_t row = static_cast<std::size_t>(N - 1);
    float* const values[] = {&GI[row], &NONC, &CUMG[row], &X1, &X2, &X3};
    io::reread_text_field(u, rt.console, kScratchUnit, record, kLineWidth, values, false);
    COUNT[row] = NONC;
    // The end rule compares the difference as formed; it is stored (and checked) too.
    double difference = static_cast<double>(CUMG[row]) - static_cast<double>(NONC);
    io::check_storable(difference);
    if (difference > static_cast<double>(SML)) continue;
    auto rows = static_cast<std::size_t>(N);
    step(rt, Block{AF, AL, N, GMIN, DI, std::span<const float>(CUMG.data(), rows),
                   std::span<const float>(GI.data(), rows), std::span<const float>(COUNT.data(), rows)});
    return true;
  }
}

}  // namespace tables
