#include "geodata/gpkg_bulk_load.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "geodata/rtree_pack.h"
#include "plot/site_status.h"
#include "tools/failure.h"

namespace plot {
namespace {

constexpr std::size_t kRowsPerInsert = 128;
constexpr std::size_t kGeometrySize = 29;  // header of 8 bytes, no envelope, a WKB point of 21

// A database connection; any failure of it fails the export, naming the output and
// giving SQLite's reason.
class Db {
 public:
  Db(const std::string& path, std::string output) : output_(std::move(output)) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
      failed();
  }
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;
  ~Db() { sqlite3_close_v2(db_); }

  [[noreturn]] void failed() const { fail(db_ ? sqlite3_errmsg(db_) : "out of memory"); }
  [[noreturn]] void fail(const std::string& why) const { tools::fail(output_, 0, "cannot write: " + why); }
  void exec(const std::string& sql) {
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) failed();
  }
  // Closes the connection; fails when the database cannot be finished.
  void close() {
    if (sqlite3_close(db_) != SQLITE_OK) failed();
    db_ = nullptr;
  }
  sqlite3* get() const { return db_; }

 private:
  std::string output_;
  sqlite3* db_ = nullptr;
};

// A prepared statement of a connection.
class Statement {
 public:
  Statement(Db& db, const std::string& sql) : db_(db) {
    if (sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &s_, nullptr) != SQLITE_OK) db.failed();
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement() { sqlite3_finalize(s_); }

  sqlite3_stmt* get() const { return s_; }
  // Steps once: true with a row to read, false when done.
  bool step() {
    const int rc = sqlite3_step(s_);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) db_.failed();
    return rc == SQLITE_ROW;
  }
  // Runs a statement that returns no row, then makes it ready to run again.
  void run() {
    step();
    sqlite3_reset(s_);
  }
  std::string text(int column) const {
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s_, column));
    return t ? t : "";
  }

 private:
  Db& db_;
  sqlite3_stmt* s_ = nullptr;
};

// `head` followed by `rows` groups of `width` parameters: "INSERT ... VALUES (?,?),(?,?)".
std::string insert_sql(const std::string& head, std::size_t width, std::size_t rows) {
  std::string group = "(?";
  for (std::size_t c = 1; c < width; ++c) group += ",?";
  group += ')';
  std::string sql = head + " VALUES ";
  for (std::size_t r = 0; r < rows; ++r) (sql += r ? "," : "") += group;
  return sql;
}

// Inserts n rows, `per` to a statement (and the rest in one more): `bind(statement,
// from, k)` binds the values of rows from to from + k - 1.
template <class Bind>
void insert_rows(Db& db, const std::string& head, std::size_t width, std::size_t n, std::size_t per, Bind bind) {
  Statement full(db, insert_sql(head, width, per));
  for (std::size_t from = 0; from < n; from += per) {
    const std::size_t k = std::min(per, n - from);
    std::optional<Statement> rest;
    if (k < per) rest.emplace(db, insert_sql(head, width, k));
    Statement& s = rest ? *rest : full;
    bind(s.get(), from, k);
    s.run();
  }
}

void put_le(unsigned char* p, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i, v >>= 8) p[i] = static_cast<unsigned char>(v & 0xff);
}

void put_double(unsigned char* p, double d) {
  std::uint64_t u;
  std::memcpy(&u, &d, sizeof u);
  put_le(p, u, 8);
}

// A point in the format's geometry encoding: "GP", version 0, flags (little-endian, no
// envelope), the SRS id, then the point as little-endian WKB.
void point_blob(unsigned char* p, std::int32_t srs_id, double x, double y) {
  p[0] = 'G';
  p[1] = 'P';
  p[2] = 0;
  p[3] = 1;
  put_le(p + 4, static_cast<std::uint32_t>(srs_id), 4);
  p[8] = 1;
  put_le(p + 9, 1, 4);
  put_double(p + 13, x);
  put_double(p + 21, y);
}

// The layer's geometry column and its SRS id.
std::pair<std::string, std::int32_t> geometry_column(Db& db, const std::string& table) {
  Statement s(db, "SELECT column_name, srs_id FROM gpkg_geometry_columns WHERE table_name = " + sql_quoted(table, '\''));
  if (!s.step()) db.fail("the layer has no geometry column");
  return {s.text(0), sqlite3_column_int(s.get(), 1)};
}

struct Trigger {
  std::string name, sql;
};

// Drops the named trigger of the table and returns its definition; nothing when the
// table has no such trigger.
std::optional<Trigger> lift_trigger(Db& db, const std::string& table, const std::string& name) {
  Statement s(db, "SELECT sql FROM sqlite_master WHERE type = 'trigger' AND tbl_name = " + sql_quoted(table, '\'') +
                      " AND name = " + sql_quoted(name, '\''));
  if (!s.step()) return std::nullopt;
  Trigger t{name, s.text(0)};
  db.exec("DROP TRIGGER " + sql_quoted(name));
  return t;
}

// The feature rows, many to an insert; SQLite numbers them 1, 2, ... in the site's
// order (the fid, and the id of its entry in the spatial index), as it must on an empty
// table, which is checked.
void insert_features(Db& db, const std::string& table, const std::string& geometry, std::int32_t srs_id,
                     const GeoSites& sites) {
  std::string columns = sql_quoted(geometry) + ", line, AF, AL";
  for (const std::string& n : sites.names) columns += ", " + sql_quoted(n);
  columns += ", status";
  for (const std::string& n : sites.parameter_names) columns += ", " + sql_quoted(n);
  const std::size_t width = 5 + sites.names.size() + sites.parameter_names.size();
  std::vector<unsigned char> blobs(kRowsPerInsert * kGeometrySize);
  std::vector<std::string> status(kRowsPerInsert);
  auto bind = [&](sqlite3_stmt* s, std::size_t from, std::size_t rows) {
    int p = 1;
    auto real = [&](double v) {
      if (std::isnan(v)) sqlite3_bind_null(s, p++);
      else sqlite3_bind_double(s, p++, v);
    };
    for (std::size_t r = 0; r < rows; ++r) {
      const std::size_t i = from + r;
      if (!sites.has_position(i)) {
        sqlite3_bind_null(s, p++);
      } else {
        unsigned char* blob = blobs.data() + r * kGeometrySize;
        point_blob(blob, srs_id, sites.x_text(i), sites.y_text(i));
        sqlite3_bind_blob(s, p++, blob, static_cast<int>(kGeometrySize), SQLITE_STATIC);
      }
      sqlite3_bind_int(s, p++, sites.line[i]);
      real(sites.af_text[i]);
      real(sites.al_text[i]);
      for (const std::vector<float>& column : sites.values) real(column[i]);
      status[r] = site_status(sites, i);
      if (status[r].empty()) sqlite3_bind_null(s, p++);
      else sqlite3_bind_text(s, p++, status[r].data(), static_cast<int>(status[r].size()), SQLITE_STATIC);
      for (const std::vector<float>& column : sites.parameters) real(column[i]);
    }
  };
  insert_rows(db, "INSERT INTO " + sql_quoted(table) + " (" + columns + ")", width, sites.size(), kRowsPerInsert, bind);
  Statement numbers(db, "SELECT count(*), coalesce(min(fid), 1), coalesce(max(fid), 0) FROM " + sql_quoted(table));
  numbers.step();
  const auto n = static_cast<sqlite3_int64>(sites.size());
  if (sqlite3_column_int64(numbers.get(), 0) != n || sqlite3_column_int64(numbers.get(), 1) != 1 ||
      sqlite3_column_int64(numbers.get(), 2) != n)
    db.fail("the layer's features are not numbered from 1");
}

// The float nearest v on its side, as SQLite's R-tree rounds a box's bounds outwards so
// that the box holds the point.
float float_below(double v) {
  const auto f = static_cast<float>(v);
  return static_cast<double>(f) > v ? std::nextafter(f, -INFINITY) : f;
}
float float_above(double v) {
  const auto f = static_cast<float>(v);
  return static_cast<double>(f) < v ? std::nextafter(f, INFINITY) : f;
}

// The spatial index of every site with a position, packed and written into the index's
// tables, replacing the empty root the library made.
void write_index(Db& db, const std::string& index, const GeoSites& sites) {
  std::size_t node_size = 0;
  {
    Statement s(db, "SELECT length(data) FROM " + sql_quoted(index + "_node") + " WHERE nodeno = 1");
    if (!s.step()) db.fail("the spatial index has no root node");
    node_size = static_cast<std::size_t>(sqlite3_column_int(s.get(), 0));
  }
  // At least two cells a node, and a count that fits its two bytes.
  if (node_size < 4 + 2 * 24 || node_size > 4 + 0xffff * 24) db.fail("the spatial index's nodes are of an unknown size");
  std::vector<RtreeEntry> entries;
  entries.reserve(sites.placed);
  for (std::size_t i = 0; i < sites.size(); ++i) {
    if (!sites.has_position(i)) continue;
    const double x = sites.x_text(i), y = sites.y_text(i);
    entries.push_back({static_cast<std::int64_t>(i + 1), float_below(x), float_above(x), float_below(y), float_above(y)});
  }
  for (const char* part : {"_node", "_parent", "_rowid"}) db.exec("DELETE FROM " + sql_quoted(index + part));
  Statement insert_node(db, "INSERT INTO " + sql_quoted(index + "_node") + " VALUES (?, ?)");
  const RtreeLinks links = pack_rtree(entries, node_size, [&](std::int64_t number, const unsigned char* blob) {
    sqlite3_bind_int64(insert_node.get(), 1, number);
    sqlite3_bind_blob(insert_node.get(), 2, blob, static_cast<int>(node_size), SQLITE_STATIC);
    insert_node.run();
  });
  // Pairs of numbers, (first(k), second(k)) for k below n.
  auto pairs = [&](const std::string& part, std::size_t n, auto first, auto second) {
    insert_rows(db, "INSERT INTO " + sql_quoted(index + part), 2, n, 256, [&](sqlite3_stmt* s, std::size_t from, std::size_t k) {
      for (std::size_t r = 0; r < k; ++r) {
        sqlite3_bind_int64(s, static_cast<int>(2 * r + 1), first(from + r));
        sqlite3_bind_int64(s, static_cast<int>(2 * r + 2), second(from + r));
      }
    });
  };
  pairs("_parent", links.parents.size(), [&](std::size_t k) { return links.parents[k].first; },
        [&](std::size_t k) { return links.parents[k].second; });
  // The entries' ids rise, so their rows are appended.
  pairs("_rowid", entries.size(), [&](std::size_t k) { return entries[k].id; },
        [&](std::size_t k) { return links.leaf[k]; });
}

// The layer's extent (its points' least and greatest x and y) and feature count, where
// the library keeps them, and the time of the change.
void write_contents(Db& db, const std::string& table, const GeoSites& sites) {
  std::array<double, 4> box{INFINITY, INFINITY, -INFINITY, -INFINITY};
  for (std::size_t i = 0; i < sites.size(); ++i) {
    if (!sites.has_position(i)) continue;
    const double x = sites.x_text(i), y = sites.y_text(i);
    box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
  }
  const std::string where = " WHERE lower(table_name) = lower(" + sql_quoted(table, '\'') + ")";
  Statement contents(db, "UPDATE gpkg_contents SET min_x = ?, min_y = ?, max_x = ?, max_y = ?, "
                         "last_change = strftime('%Y-%m-%dT%H:%M:%fZ', 'now')" + where);
  if (box[0] <= box[2])
    for (int k = 0; k < 4; ++k) sqlite3_bind_double(contents.get(), k + 1, box[static_cast<std::size_t>(k)]);
  contents.run();
  Statement has_counts(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'gpkg_ogr_contents'");
  if (has_counts.step())
    db.exec("UPDATE gpkg_ogr_contents SET feature_count = " + std::to_string(sites.size()) + where);
}

// The layer's default style in layer_styles, the table QGIS reads and writes a
// GeoPackage's styles in (its columns as QGIS makes them), registered as attributes.
void write_style(Db& db, const std::string& table, const std::string& geometry, const LayerStyle& style) {
  db.exec("CREATE TABLE IF NOT EXISTS layer_styles (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "
          "f_table_catalog TEXT(256), f_table_schema TEXT(256), f_table_name TEXT(256), f_geometry_column TEXT(256), "
          "styleName TEXT(30), styleQML TEXT, styleSLD TEXT, useAsDefault BOOLEAN, description TEXT, owner TEXT(30), "
          "ui TEXT(30), update_time DATETIME)");
  Statement contents(db, "INSERT OR IGNORE INTO gpkg_contents (table_name, data_type, identifier, last_change) "
                         "VALUES ('layer_styles', 'attributes', 'layer_styles', strftime('%Y-%m-%dT%H:%M:%fZ', ?))");
  sqlite3_bind_text(contents.get(), 1, style.time.c_str(), -1, SQLITE_TRANSIENT);
  contents.run();
  Statement row(db, "INSERT INTO layer_styles (f_table_catalog, f_table_schema, f_table_name, f_geometry_column, "
                    "styleName, styleQML, styleSLD, useAsDefault, description, owner, ui, update_time) "
                    "VALUES ('', '', ?, ?, ?, ?, '', 1, 'as gst-plot map colours it', '', NULL, "
                    "strftime('%Y-%m-%dT%H:%M:%fZ', ?))");
  const std::string* texts[] = {&table, &geometry, &table, &style.qml, &style.time};
  for (int k = 0; k < 5; ++k) sqlite3_bind_text(row.get(), k + 1, texts[k]->c_str(), -1, SQLITE_TRANSIENT);
  row.run();
}

// Gives the layer a row of gpkg_spatial_ref_sys of its own, with the CRS's definition,
// unless the one the library registered for it is that CRS; the number NONE's rows take,
// from 100000, as the library numbers them.
void keep_crs(Db& db, const std::string& table, const LayerCrs& crs) {
  const auto [geometry, srs_id] = geometry_column(db, table);
  {
    Statement s(db, "SELECT definition FROM gpkg_spatial_ref_sys WHERE srs_id = " + std::to_string(srs_id));
    if (s.step() && crs.same(s.text(0))) return;
  }
  Statement next(db, "SELECT max(100000, coalesce(max(srs_id), 0) + 1) FROM gpkg_spatial_ref_sys");
  next.step();
  const std::string id = std::to_string(sqlite3_column_int64(next.get(), 0));
  Statement insert(db, "INSERT INTO gpkg_spatial_ref_sys (srs_name, srs_id, organization, organization_coordsys_id, "
                       "definition) VALUES (?, " + id + ", 'NONE', " + id + ", ?)");
  sqlite3_bind_text(insert.get(), 1, crs.name.data(), static_cast<int>(crs.name.size()), SQLITE_STATIC);
  sqlite3_bind_text(insert.get(), 2, crs.definition.data(), static_cast<int>(crs.definition.size()), SQLITE_STATIC);
  insert.run();
  const std::string where = " WHERE lower(table_name) = lower(" + sql_quoted(table, '\'') + ")";
  db.exec("UPDATE gpkg_geometry_columns SET srs_id = " + id + where);
  db.exec("UPDATE gpkg_contents SET srs_id = " + id + where);
}

}  // namespace

std::string sql_quoted(const std::string& name, char quote) {
  std::string q(1, quote);
  for (char c : name) {
    q += c;
    if (c == quote) q += c;
  }
  return q + quote;
}

void bulk_load_points(const std::string& path, const std::string& table, const GeoSites& sites, const LayerCrs& crs,
                      const LayerStyle& style, const std::string& output) {
  Db db(path, output);
  // The file is the export's own until it is renamed into place, and is removed if the
  // export fails, so SQLite keeps no journal and waits for no disk.
  db.exec("PRAGMA synchronous = OFF; PRAGMA journal_mode = OFF; PRAGMA cache_size = -16384; BEGIN IMMEDIATE");
  keep_crs(db, table, crs);
  const auto [geometry, srs_id] = geometry_column(db, table);
  const std::string index = "rtree_" + table + "_" + geometry;
  const std::optional<Trigger> lifted[] = {lift_trigger(db, table, index + "_insert"),
                                           lift_trigger(db, table, "trigger_insert_feature_count_" + table)};
  if (!lifted[0]) db.fail("the layer has no spatial index");
  insert_features(db, table, geometry, srs_id, sites);
  write_index(db, index, sites);
  write_contents(db, table, sites);
  write_style(db, table, geometry, style);
  for (const std::optional<Trigger>& t : lifted)
    if (t) db.exec(t->sql);
  db.exec("COMMIT");
  db.close();
}

}  // namespace plot
