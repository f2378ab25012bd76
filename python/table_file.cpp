/*
 * Resets the table, then runs the programs' reader over the file under the serial run's lock; a
 * callback copies out each completed block, so a failure midway leaves the earlier ones in place.
 */
#include "python/table_file.h"

#include "python/serial_run.h"
#include "tables/table_reader.h"

namespace gstpy {
namespace {

// Appends the completed block to the columns.
void append(Table& t, const tables::Block& b, long line) {
  t.AF.push_back(b.AF);
  t.AL.push_back(b.AL);
  // Taken before this block's rows go in: blocks of 3 and then 4 rows get 0 and 3.
  t.first_row.push_back(static_cast<std::int64_t>(t.GI.size()));
  t.rows.push_back(b.N);
  t.line.push_back(line);
  t.GI.insert(t.GI.end(), b.GI.begin(), b.GI.end());
  t.NONC.insert(t.NONC.end(), b.NONC.begin(), b.NONC.end());
  t.CUMG.insert(t.CUMG.end(), b.CUMG.begin(), b.CUMG.end());
}

}  // namespace

void read_table(const std::string& path, Table& t) {
  t = Table{};
  t.path = path;
  run_serially(path, [&](io::Runtime& rt, const tools::LineTrackingPlatform& tracking) {
    io::UnitTable& u = rt.units;
    u.open(tables::kTableUnit, path, io::OpenRule::existing);
    std::string_view first;
    if (u.at(tables::kTableUnit).next_record(first)) t.title = first;
    u.rewind(tables::kTableUnit);
    // Declared before keep, so it is still alive when keep's destructor reads it.
    tables::TableReader reader;
    struct KeepAxis {  // also when the reader stops on a failure
      Table& t;
      const tables::TableReader& reader;
      ~KeepAxis() {
        t.GMIN = reader.gmin();
        t.DI = reader.di();
      }
    } keep{t, reader};
    reader.read_file(rt, [&](io::Runtime&, const tables::Block& b) { append(t, b, tracking.line_of(path)); });
  });
}

}  // namespace gstpy
