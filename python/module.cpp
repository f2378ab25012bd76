// The Python module gstcalc: the programs' table reader, DREVOK's and FANLIR's
// computations and their result-line layouts, and the result-file reader, over
// numpy arrays. Long work runs without the GIL; arrays are handed over without a copy.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "drevok/description.h"
#include "fanlir/description.h"
#include "python/arguments.h"
#include "python/block_results.h"
#include "python/column_set.h"
#include "python/decimal_coordinates.h"
#include "python/numpy_arrays.h"
#include "python/result_origins.h"
#include "python/table_file.h"
#include "results/result_columns.h"
#include "results/result_format.h"
#include "results/site_grid.h"
#include "tools/programs.h"
#include "tools/run_failure.h"

namespace gstpy {
namespace {

using namespace pybind11::literals;

// One program's values for some blocks, with the parameters they were computed for: the
// second (PER or BALL) a float, or a float32 array for several values at once.
struct Computed : ColumnSet {
  // The value after rounding to float, which is the one the computation got.
  float TMAX = 0.0f;
  // Its type tells one value from several: value_shape and split ask whether it is an array. A
  // sequence of one number therefore stays an array and gives value columns with a second axis of
  // length 1.
  py::object second;
};

// DREVOK's values for some blocks.
struct Levels : Computed {};

// FANLIR's values for some blocks.
struct Periods : Computed {};

// The columns of a result file, with its fields of asterisks and markers, and the record
// of its lines' origins where one beside it describes it (else None).
struct ResultFile : ColumnSet {
  std::string path;
  py::dict stars, marker;
  py::object origins = py::none();
};

// gstcalc.GstError and its kinds that are also OSErrors (a file missing, a file that
// cannot be read); created once with the module and kept for its lifetime.
py::handle error_type, not_found_type, denied_type, directory_type;

// Text from bytes that may not be UTF-8 (a title, a path): undecodable bytes kept as
// surrogates, as Python keeps them in file names.
py::str text(const std::string& s) {
  // The decoder returns a new reference, which steal takes over without counting it again. With
  // surrogateescape a stray byte 0xFF becomes the code point U+DCFF where strict decoding would
  // raise.
  return py::reinterpret_steal<py::str>(PyUnicode_DecodeUTF8(s.data(), static_cast<py::ssize_t>(s.size()), "surrogateescape"));
}

// An empty part of a failure shows as None in Python. Both arms are made py::object so that the
// conditional has one type.
py::object text_or_none(const std::string& s) { return s.empty() ? py::object(py::none()) : py::object(text(s)); }

// The kind of GstError the failure is: an OSError kind where the file could not be
// opened or read (the programs' codes, or the result-file reader's words), with its errno.
std::pair<py::handle, int> error_kind(const tools::RunFailure& f) {
  using std::string_literals::operator""s;
  // A failure without a program code can be told apart by its message alone. The words "cannot
  // open: " and the strerror text therefore have to match the message exactly; if the wording
  // changes on one side, the failure falls back to the plain GstError.
  if (f.code == "F6416" || f.message == "cannot open: "s + std::strerror(ENOENT)) return {not_found_type, ENOENT};
  if (f.code == "F6414" || f.message == "cannot open: "s + std::strerror(EACCES)) return {denied_type, EACCES};
  if (f.message == "cannot read: it is a directory") return {directory_type, EISDIR};
  // Number 0 tells raise_failure that this is no OSError kind and that errno, strerror and
  // filename are to be left unset.
  return {error_type, 0};
}

// Raises the failure as a GstError carrying its parts and `table`.
void raise_failure(const tools::RunFailure& f, const py::object& table = py::none()) {
  const auto [type, number] = error_kind(f);
  // The class is called with the finished one-line text as its one argument, and that is what
  // str() of the exception gives.
  py::object e = py::reinterpret_borrow<py::object>(type)(text(f.text()));
  if (number) {
    // OSError fills these attributes itself only when it is constructed with an errno and a text.
    // Here it gets one string, so they are set by hand.
    e.attr("errno") = number;
    e.attr("strerror") = std::strerror(number);
    e.attr("filename") = text(f.file);
  }
  e.attr("table") = table;
  e.attr("code") = text_or_none(f.code);
  e.attr("file") = text_or_none(f.file);
  // Line numbers start at 1, so 0 means that no line applies and becomes None.
  e.attr("line") = f.line > 0 ? py::object(py::int_(f.line)) : py::object(py::none());
  e.attr("message") = text(f.message);
  e.attr("report") = text_or_none(f.report);
  // This sets Python's error indicator and returns normally. The caller still has to leave with it
  // set: read_table_py throws error_already_set, and the exception translator simply returns.
  PyErr_SetObject(type.ptr(), e.ptr());
}

template <class T, int Flags>
std::span<const T> span_of(const py::array_t<T, Flags>& a) {
  // The span does not own the data, so the array has to outlive it. size() counts the elements of
  // all dimensions; callers that need a single column check ndim first.
  return {a.data(), static_cast<std::size_t>(a.size())};
}

// The table's columns as the computations take them.
Blocks blocks_of(const Table& t) {
  // The columns are views into t, so the table has to stay alive and its vectors must not be
  // resized while the Blocks is in use. GMIN, DI and the path are copies. NONC is left out because
  // Blocks has no place for it.
  return Blocks{t.GMIN, t.DI, t.AF, t.AL, t.first_row, t.rows, t.GI, t.CUMG, t.path, t.line};
}

// Adds the columns AF and AL, whose entries all hold a value, and the blocks' lines.
void add_header(ColumnSet& set, std::vector<float>&& AF, std::vector<float>&& AL, const Table& t) {
  const std::size_t n = AF.size();
  auto value_status = [n] { return owned_array(std::vector<std::uint8_t>(n, static_cast<std::uint8_t>(tables::ValueKind::value))); };
  set.add("AF", owned_array(std::move(AF)), owned_mask(std::vector<std::uint8_t>(n, 0)), value_status());
  set.add("AL", owned_array(std::move(AL)), owned_mask(std::vector<std::uint8_t>(n, 0)), value_status());
  set.line = owned_array(std::vector<std::int64_t>(t.line));
}

// Adds a value column with the kind of each entry as its status; the entries of the kind
// `none` hold no value.
void add_kinds(ColumnSet& set, const char* name, std::vector<float>&& values, std::vector<std::uint8_t>&& kinds,
               tables::ValueKind none, const std::vector<py::ssize_t>& shape) {
  std::vector<std::uint8_t> missing(kinds.size());
  for (std::size_t i = 0; i < kinds.size(); ++i) missing[i] = kinds[i] == static_cast<std::uint8_t>(none);
  set.add(name, owned_array(std::move(values), shape), owned_mask(std::move(missing), shape),
          owned_array(std::move(kinds), shape));
}

// The shape of a value column: one entry per block, or a row of `m` per block when the
// parameter was given as a sequence.
std::vector<py::ssize_t> value_shape(std::size_t n, const py::object& second) {
  // For 10 blocks a single number gives shape (10), a sequence of three values (10, 3) and a
  // sequence of one value (10, 1).
  if (py::isinstance<py::array>(second))
    return {static_cast<py::ssize_t>(n), py::reinterpret_borrow<py::array>(second).size()};
  return {static_cast<py::ssize_t>(n)};
}

Levels levels_object(LevelColumns&& c, const Table& t, float TMAX, const py::object& PER) {
  Levels l;
  l.program = &drevok::description();
  l.TMAX = TMAX;
  l.second = PER;
  const auto shape = value_shape(c.AF.size(), PER);
  add_header(l, std::move(c.AF), std::move(c.AL), t);
  add_kinds(l, "B", std::move(c.B), std::move(c.B_kind), tables::ValueKind::marker, shape);
  add_kinds(l, "BL", std::move(c.BL), std::move(c.BL_kind), tables::ValueKind::marker, shape);
  add_kinds(l, "BR", std::move(c.BR), std::move(c.BR_kind), tables::ValueKind::marker, shape);
  return l;
}

Periods periods_object(PeriodColumns&& c, const Table& t, float TMAX, const py::object& BALL) {
  Periods p;
  p.program = &fanlir::description();
  p.TMAX = TMAX;
  p.second = BALL;
  const auto shape = value_shape(c.AF.size(), BALL);
  add_header(p, std::move(c.AF), std::move(c.AL), t);
  add_kinds(p, "T", std::move(c.T), std::move(c.T_kind), tables::ValueKind::not_written, shape);
  return p;
}

// The program's result file lines for the columns' rows; with `skip`, rows whose entry of
// it is true give no line.
py::bytes result_bytes(const tables::Description& program, const ColumnSet& set, const py::object& skip) {
  // A result line has room for one value per column, so 2-D columns are refused before any text is
  // made. This holds for a sequence of one value as well.
  for (const py::array& v : set.values)
    if (v.ndim() != 1)
      throw py::value_error("results for several parameters at once make no result file: format each of split()");
  // The typed arrays are made while the GIL is still held, because a conversion may create Python
  // objects. The loop further down just reads their memory.
  std::vector<py::array_t<float, py::array::c_style>> columns;
  for (const py::array& v : set.values) columns.emplace_back(v);
  // Without a mask this is an array of length 0, and the size test in the loop then lets each row
  // through.
  const py::array_t<bool, py::array::c_style> skipped =
      skip.is_none() ? py::array_t<bool, py::array::c_style>(0) : py::array_t<bool, py::array::c_style>(skip);
  std::string out;
  {
    // The inner scope ends the release before py::bytes is built, which needs the GIL again.
    py::gil_scoped_release free;
    std::vector<float> line(columns.size());
    for (py::ssize_t row = 0; row < set.size(); ++row) {
      // A mask of 0, 1, 0 gives lines for rows 0 and 2; the row left out leaves no blank line.
      if (skipped.size() && skipped.data()[row]) continue;
      for (std::size_t k = 0; k < columns.size(); ++k) line[k] = columns[k].data()[row];
      results::append_result_line(program, line, out);
    }
  }
  return py::bytes(out);
}

Table read_table_py(const Path& path) {
  const std::string p = file_name(path);
  Table t;
  try {
    py::gil_scoped_release free;
    read_table(p, t);
  } catch (const tools::RunFailure& f) {
    raise_failure(f, py::cast(std::move(t)));
    throw py::error_already_set();
  }
  return t;
}

// One program's computation over the table's blocks, without the GIL, as a Python object.
template <class Columns, class Result>
Result over_table(const Table& t, const Number& tmax, const Parameter& second, const char* name,
                  Columns (*compute)(const Blocks&, float, std::span<const float>),
                  Result (*wrap)(Columns&&, const Table&, float, const py::object&)) {
  const float TMAX = number(tmax, "tmax");
  const Second s = second_parameter(second, name);
  Columns c;
  {
    py::gil_scoped_release free;
    c = compute(blocks_of(t), TMAX, s.values);
  }
  return wrap(std::move(c), t, TMAX, s.given);
}

Levels return_levels_py(const Table& t, const Number& tmax, const Parameter& per) {
  return over_table(t, tmax, per, "per", &return_levels, &levels_object);
}

Periods return_periods_py(const Table& t, const Number& tmax, const Parameter& ball) {
  return over_table(t, tmax, ball, "ball", &return_periods, &periods_object);
}

// One block of `rows` rows from the caller's arrays; ValueError when they are no block.
Blocks one_block(const float (&header)[2], const std::int64_t (&place)[2], const FloatArray& gi, const FloatArray& cumg,
                 float GMIN, float DI) {
  if (cumg.size() == 0) throw py::value_error("cumg is empty: a block has at least one row");
  Blocks b{GMIN, DI, {header, 1}, {header + 1, 1}, {place, 1}, {place + 1, 1}, span_of(gi), span_of(cumg), "", {}};
  if (std::string why = blocks_problem(b); !why.empty()) throw py::value_error(why);
  return b;
}

Levels block_levels(const Array& cumg_given, const Number& gmin, const Number& di, const Number& tmax,
                    const Parameter& per, const Number& af, const Number& al) {
  const FloatArray cumg = float_array(cumg_given, "cumg");
  const float header[2] = {number(af, "af"), number(al, "al")};
  const std::int64_t place[2] = {0, cumg.size()};
  const Blocks b = one_block(header, place, cumg, cumg, number(gmin, "gmin"), number(di, "di"));
  const float TMAX = number(tmax, "tmax");
  const Second PER = second_parameter(per, "per");
  Table line_of_none;
  line_of_none.line = {0};
  return levels_object(return_levels(b, TMAX, PER.values), line_of_none, TMAX, PER.given);
}

Periods block_period(const Array& gi_given, const Array& cumg_given, const Number& tmax, const Parameter& ball,
                     const Number& af, const Number& al) {
  const FloatArray gi = float_array(gi_given, "gi"), cumg = float_array(cumg_given, "cumg");
  const float header[2] = {number(af, "af"), number(al, "al")};
  const std::int64_t place[2] = {0, cumg.size()};
  const Blocks b = one_block(header, place, gi, cumg, 0.0f, 0.0f);
  const float TMAX = number(tmax, "tmax");
  const Second BALL = second_parameter(ball, "ball");
  Table line_of_none;
  line_of_none.line = {0};
  return periods_object(return_periods(b, TMAX, BALL.values), line_of_none, TMAX, BALL.given);
}

// A float32 copy of a one-dimensional array given for a table.
std::vector<float> float_column(const Array& given, const char* name) {
  const FloatArray a = float_array(given, name);
  return {a.data(), a.data() + a.size()};
}

// Why the per-block columns given for a table are no counts or lines of blocks (before
// the rows are added up); empty when they are.
std::string counts_problem(const Table& t) {
  const std::size_t n = t.AF.size();
  for (const auto& [name, size] : {std::pair{"rows", t.rows.size()}, {"line", t.line.size()}})
    if (size != n)
      return std::string("the per-block arrays differ in length: ") + name + " has " + std::to_string(size) +
             " entries, af " + std::to_string(n);
  for (std::size_t i = 0; i < n; ++i)
    if (t.line[i] < 0) return "line[" + std::to_string(i) + "] is negative";
  return rows_problem(t.rows);
}

// A table of the caller's arrays, copied; ValueError where they make no blocks a table
// file could give (as block_levels checks one block).
Table table_of_arrays(const Array& af, const Array& al, const Array& rows, const Array& gi, const Array& nonc,
                      const Array& cumg, const Number& gmin, const Number& di, const py::object& first_row,
                      const py::object& line, const std::string& title) {
  Table t;
  t.title = title;
  t.GMIN = number(gmin, "gmin");
  t.DI = number(di, "di");
  t.AF = float_column(af, "af");
  t.AL = float_column(al, "al");
  t.rows = index_column(rows, "rows");
  t.GI = float_column(gi, "gi");
  t.NONC = float_column(nonc, "nonc");
  t.CUMG = float_column(cumg, "cumg");
  t.line = line.is_none() ? std::vector<std::int64_t>(t.AF.size(), 0) : index_column(Array{line}, "line");
  if (std::string why = counts_problem(t); !why.empty()) throw py::value_error(why);
  if (!first_row.is_none()) {
    t.first_row = index_column(Array{first_row}, "first_row");
  } else {  // the blocks one after another; beyond the rows the sum stops growing (blocks_problem says so)
    const auto beyond = static_cast<std::int64_t>(t.CUMG.size()) + 1;
    std::int64_t next = 0;
    for (const std::int64_t n : t.rows) {
      t.first_row.push_back(next);
      next = std::min(next + n, beyond);
    }
  }
  if (t.NONC.size() != t.CUMG.size()) throw py::value_error("nonc and cumg differ in length");
  for (std::size_t i = 0; i < t.NONC.size(); ++i)
    if (!std::isfinite(t.NONC[i])) throw py::value_error("nonc[" + std::to_string(i) + "] is not a finite number");
  if (std::string why = blocks_problem(blocks_of(t)); !why.empty()) throw py::value_error(why);
  return t;
}

// The status of a result file's fields: 2 a field of asterisks, 1 the marker (where the
// column can hold it), 0 a value; a result file alone tells no lower bound.
template <class Mask>
std::vector<std::uint8_t> status_of_fields(const Mask& stars, const Mask* marker) {
  std::vector<std::uint8_t> status(stars.size(), static_cast<std::uint8_t>(tables::ValueKind::value));
  for (std::size_t i = 0; i < stars.size(); ++i)
    if (stars[i]) status[i] = kStarsStatus;
    else if (marker && (*marker)[i]) status[i] = static_cast<std::uint8_t>(tables::ValueKind::marker);
  return status;
}

// The record's columns as ResultFile.origins gives them: its path, and per line the task,
// control file, the two parameters (float32) by the program's names, table file and block.
py::dict origins_dict(const ResultOrigins& o, const tables::Description& program) {
  std::vector<std::int64_t> task, block;
  std::vector<float> p1, p2;
  py::list control, table;
  for (const tools::LineOrigin& l : o.lines) {
    task.push_back(static_cast<std::int64_t>(l.task));
    block.push_back(l.block);
    p1.push_back(l.parameters[0]);
    p2.push_back(l.parameters[1]);
    control.append(text(l.control));
    table.append(text(l.table));
  }
  py::dict d;
  d["path"] = text(o.path);
  d["task"] = owned_array(std::move(task));
  d["control"] = control;
  d[program.parameter_names[0]] = owned_array(std::move(p1));
  d[program.parameter_names[1]] = owned_array(std::move(p2));
  d["table"] = table;
  d["block"] = owned_array(std::move(block));
  return d;
}

ResultFile read_result_py(const Path& path) {
  ResultFile r;
  r.path = file_name(path);
  results::ResultColumns c;
  ResultOrigins origins;
  {
    py::gil_scoped_release free;
    c = results::read_result_columns(r.path);
    origins = origins_beside(r.path, *c.program);
    if (!origins.path.empty() && origins.mismatch.empty()) origins.mismatch = apply_origins(origins, c);
  }
  if (!origins.mismatch.empty()) {
    origins.lines.clear();
    const std::string warning = origins.path + " does not describe " + r.path + " (" + origins.mismatch +
                                "): its lower bounds and parameters are not used";
    if (PyErr_WarnEx(PyExc_UserWarning, warning.c_str(), 1) != 0) throw py::error_already_set();
  } else if (!origins.path.empty()) {
    r.origins = origins_dict(origins, *c.program);
  }
  r.program = c.program;
  for (std::size_t i = 0; i < static_cast<std::size_t>(c.count); ++i) {
    const tables::ResultColumn& column = c.program->columns[i];
    std::vector<std::uint8_t> codes = status_of_fields(c.stars[i], column.marked ? &c.marker[i] : nullptr);
    mark_lower_bounds(origins, i, codes);
    py::array status = owned_array(std::move(codes));
    r.stars[column.name] = owned_mask(std::move(c.stars[i]));
    if (column.marked) r.marker[column.name] = owned_mask(std::move(c.marker[i]));
    r.add(column.name, owned_array(std::move(c.value[i])), owned_mask(std::move(c.missing[i])), std::move(status));
  }
  return r;
}

// The column's name as the function's arguments are named: af, al, b, bl, br, t.
std::string lowercase(std::string_view name) {
  std::string out(name);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The program whose result line the call's values are: the call names it by giving one
// value per column (5 for drevok, 3 for fanlir); TypeError for another number.
const tables::Description& program_of_call(const py::args& args) {
  for (const tables::Description* d : tools::programs())
    if (d->columns.size() == args.size()) return *d;
  throw py::type_error("format_result_line takes 5 values (AF, AL, B, BL, BR) or 3 (AF, AL, T)");
}

py::bytes format_result_line(const py::args& args) {
  const tables::Description& program = program_of_call(args);
  std::vector<float> values;
  for (std::size_t k = 0; k < args.size(); ++k) {
    const std::string name = lowercase(program.columns[k].name);
    values.push_back(number(args[k], name.c_str()));
  }
  std::string out;
  results::append_result_line(program, values, out);
  return py::bytes(out);
}

// The block the index names, counted from the end when negative, as a list's; IndexError
// beyond the blocks (also for an index beyond Py_ssize_t), TypeError for no integer.
std::size_t block_index(const py::handle& index, std::size_t blocks) {
  if (!PyIndex_Check(index.ptr()))
    throw py::type_error("Table indices must be integers, not " +
                         py::str(py::type::handle_of(index).attr("__name__")).cast<std::string>());
  const py::ssize_t given = PyNumber_AsSsize_t(index.ptr(), PyExc_IndexError);
  if (given == -1 && PyErr_Occurred()) throw py::error_already_set();
  const auto n = static_cast<py::ssize_t>(blocks);
  const py::ssize_t i = given < 0 ? given + n : given;
  if (i < 0 || i >= n)
    throw py::index_error("block index " + std::to_string(given) + " is out of range for a table of " +
                          std::to_string(n) + " blocks");
  return static_cast<std::size_t>(i);
}

// The row columns of block i as views, with its header and line.
py::dict table_block(const py::object& self, const py::object& i) {
  const Table& t = self.cast<const Table&>();
  const std::size_t k = block_index(i, t.AF.size());
  const auto first = static_cast<py::ssize_t>(t.first_row[k]), rows = static_cast<py::ssize_t>(t.rows[k]);
  auto rows_of = [&](const std::vector<float>& v) { return read_only(py::array_t<float>(rows, v.data() + first, self)); };
  return py::dict("af"_a = decimal_double(t.AF[k]), "al"_a = decimal_double(t.AL[k]), "line"_a = t.line[k], "gi"_a = rows_of(t.GI),
                  "nonc"_a = rows_of(t.NONC), "cumg"_a = rows_of(t.CUMG));
}

const char* const kModuleDoc = R"(Table files, result files and both computations of drevok and fanlir, in numpy.

Everything here is computed by the programs' own code: the table reader, DREVOK's
return levels (BPER) and FANLIR's return periods, the result-line layouts, and
gst-plot's result-file reader. Values are float32 and equal, bit for bit, what the
programs store; formatted with format_result_line (or the results' format method) they
are the bytes of the programs' result files.

    t = gstcalc.read_table("NORTH.GST")          # a Table: per-block and per-row arrays
    lv = gstcalc.return_levels(t, 100.0, 20.0)   # Levels: af, al, B, BL, BR and masks
    pr = gstcalc.return_periods(t, 100.0, 5.0)   # Periods: af, al, T and no_line
    r = gstcalc.read_result("LEVELS.RES")        # ResultFile: columns and masks
    pandas.DataFrame(r.as_dict())                # markers and asterisks as NaN

A file a program rejects, or an arithmetic fault a program stops on, raises GstError
with the program's code (F6103, M6103, ...), file, line, message and report. The
functions release the GIL while they read and compute; one table file is read at a time.)";

// A read-only numpy view of column k of each value column of a result for several
// parameters: the result for the k-th value alone.
template <class Result>
Result one_parameter(const Result& all, py::ssize_t k) {
  Result one = all;
  const py::array values = py::reinterpret_borrow<py::array>(all.second);
  one.second = py::float_(values.attr("item")(k));
  for (std::size_t i = 2; i < one.values.size(); ++i) {
    auto column = [k](const py::array& a) {
      return read_only(py::module_::import("numpy").attr("ascontiguousarray")(a[py::make_tuple(py::ellipsis(), k)]));
    };
    one.values[i] = column(all.values[i]);
    one.missing[i] = column(all.missing[i]);
    one.status[i] = column(all.status[i]);
  }
  return one;
}

// The results for each value of the parameter in turn, as results for one value each.
template <class Result>
py::list split(const Result& r) {
  py::list out;
  // A result for a single number gives a list with itself, so callers can loop over split()
  // without asking which kind they have.
  if (!py::isinstance<py::array>(r.second)) {
    out.append(r);
    return out;
  }
  const py::ssize_t m = py::reinterpret_borrow<py::array>(r.second).size();
  for (py::ssize_t k = 0; k < m; ++k) out.append(one_parameter(r, k));
  return out;
}

// Attributes for columns: af and al for AF and AL, every column by its own name.
py::object column_attribute(const ColumnSet& c, const std::string& name) {
  // Python calls __getattr__ only after the normal lookup has failed, so a bound property wins
  // over a column of the same name.
  const std::string column = name == "af" ? "AF" : name == "al" ? "AL" : name;
  // It has to be an AttributeError: hasattr and getattr with a default take that as "not there",
  // while a KeyError would pass through them.
  if (!c.contains(column)) throw py::attribute_error("no attribute or column '" + name + "'");
  return c.column(column);
}

// The column names as a tuple of str.
py::tuple names_of(const ColumnSet& c) {
  py::tuple t(c.names.size());
  for (std::size_t i = 0; i < c.names.size(); ++i) t[i] = py::str(c.names[i]);
  return t;
}

// What a function of gstcalc's Python part gives for the object.
py::object python_part(const char* function, const py::object& self) {
  // The import runs at the call and not when the module loads; after the first time Python finds
  // the module in its cache.
  return py::module_::import("gstcalc._frames").attr(function)(self);
}

const char* const kPandasDoc = R"(A pandas DataFrame of copies of the columns, NaN where an entry holds no value,
AF and AL as float64 (the double nearest each decimal, so that merges and comparisons
with float64 coordinates match), with a column `line`, a column NAME_status (uint8)
beside each value column, and in DataFrame.attrs what the values are (the program, its
parameters, what `line` counts, the status's flag_values and flag_meanings). For several
values of the parameter, a row per block and value. Imports pandas, which gstcalc itself
does not need.)";

const char* const kStatusDoc = R"(What each entry of that column is (uint8, the shape of the column): 0 a value (a
crossing, an interpolated T, AF and AL), 1 DREVOK's marker 1.0 (the curve was not
searched), 2 a field of asterisks (a result file's), 3 a lower bound (no row reaches
TMAX/PER: the last row's position, not a level), 4 not written (FANLIR writes no line:
no class value at BALL or above). A result file alone cannot tell a lower bound from a
level: its 0 may be either. gstcalc.STATUS names each code.)";

const char* const kXarrayDoc = R"(An xarray Dataset of the values, NaN where an entry holds no value, each value
variable with its status NAME_status (a CF flag variable: flag_values, flag_meanings).
layout=None: sites on a regular grid make variables on lat/lon (y/x for a projected CRS)
with the coordinates, attributes and CRS of gst-plot's NetCDF export, other sites
variables along a dimension `site` with lat/lon coordinates (float64, the double nearest
each decimal); a site given twice is refused (ValueError naming both lines), as the
export refuses it. layout="grid" asks for the grid (ValueError where the sites lie on
none), layout="site" for the dimension `site`, which keeps every line, a site given
twice too. crs: as gst-plot's --crs (EPSG:4326 by default: AL the longitude, AF the
latitude; swap=True the other way round). Several values of the parameter add a
dimension `per` or `ball`. Imports xarray, which gstcalc itself does not need.)";

// The column of that name, as a mapping's item: KeyError for a key that is no column's
// name, whatever its type.
py::array column_item(const ColumnSet& c, const py::object& key) {
  if (!py::isinstance<py::str>(key) && !py::isinstance<py::bytes>(key)) {
    PyErr_SetObject(PyExc_KeyError, py::make_tuple(key).ptr());  // the key itself, None or a tuple too
    throw py::error_already_set();
  }
  return c.column(key.cast<std::string>());
}

// The construction of the objects only the module's functions make (results, result
// files): refused, so that Python never holds one whose C++ value was not constructed.
extern "C" PyObject* refuse_new(PyTypeObject* type, PyObject*, PyObject*) {
  PyErr_Format(PyExc_TypeError, "cannot create %s objects: the module's functions make them", type->tp_name);
  return nullptr;
}

void bind_columns(py::module_& m) {
  py::class_<ColumnSet>(m, "Columns", R"(A read-only mapping of column name to float32 array, all of one length, each with
a mask of the entries that hold no value (a marker, a field of asterisks, a block
without a line): r["B"], "B" in r, list(r), dict(r), r.keys(), r.items(). Columns are
also attributes: r.af, r.al, r.B. The arrays cannot be written to.)",
                        py::custom_type_setup([](PyHeapTypeObject* h) { h->ht_type.tp_new = &refuse_new; }))
      .def_property_readonly("names", &names_of, "The column names in line order: AF, AL, then B, BL, BR or T.")
      .def_property_readonly("size", &ColumnSet::size, "The number of entries of each column (blocks, or lines of a result file).")
      .def_property_readonly("program", [](const ColumnSet& c) { return c.program->name; },
                             "'drevok' or 'fanlir': the program whose values they are.")
      .def_property_readonly("af", [](const ColumnSet& c) { return c.values[0]; }, "AF (float32).")
      .def_property_readonly("al", [](const ColumnSet& c) { return c.values[1]; }, "AL (float32).")
      .def_property_readonly("line", [](const ColumnSet& c) { return c.line; },
                             "Per entry (int64): the line it comes from.")
      .def("__len__", [](const ColumnSet& c) { return c.names.size(); }, "The number of columns.")
      .def("__getitem__", &column_item, "name"_a, "The float32 column of that name.")
      .def("__iter__", [](const ColumnSet& c) { return py::iter(names_of(c)); }, "The column names.")
      .def("__contains__", [](const ColumnSet& c, const py::object& name) {
        return py::isinstance<py::str>(name) && c.contains(name.cast<std::string>());
      })
      .def("__getattr__", &column_attribute, "name"_a)
      .def("keys", [](const py::object& self) { return py::module_::import("collections.abc").attr("KeysView")(self); },
           "The column names, as dict.keys().")
      .def("values", [](const py::object& self) { return py::module_::import("collections.abc").attr("ValuesView")(self); },
           "The columns, as dict.values().")
      .def("items", [](const py::object& self) { return py::module_::import("collections.abc").attr("ItemsView")(self); },
           "(name, column) pairs, as dict.items().")
      .def("get", [](const ColumnSet& c, const py::object& name, const py::object& fallback) {
        return py::isinstance<py::str>(name) && c.contains(name.cast<std::string>()) ? py::object(c.column(name.cast<std::string>())) : fallback;
      }, "name"_a, "default"_a = py::none(), "The column of that name, or `default`.")
      .def("missing", &ColumnSet::missing_of, "name"_a, "The bool mask of the entries of that column that hold no value.")
      .def("status", &ColumnSet::status_of, "name"_a, kStatusDoc)
      .def("as_dict", &ColumnSet::as_dict, "missing"_a = std::nanf(""),
           R"(A dict of copies of the columns, `missing` (NaN) in the entries that hold no
value, AF and AL as float64, each the double nearest its decimal (46.475, not
46.474998474121094): pandas.DataFrame(result.as_dict()) is a data frame of the results.)")
      .def("to_pandas", [](const py::object& self) { return python_part("to_pandas", self); }, kPandasDoc)
      .def("to_xarray", [](const py::object& self, const std::string& crs, bool swap, const py::object& layout) {
        return py::module_::import("gstcalc._frames").attr("to_xarray")(self, crs, swap, layout);
      }, "crs"_a = "EPSG:4326", "swap"_a = false, "layout"_a = py::none(), kXarrayDoc);

  py::class_<Computed, ColumnSet>(m, "Computed", R"(A program's values for the blocks of a table, with the parameters they were
computed for; line is the table file's line that completed each block (0 for a table
of arrays without lines).)")
      .def_readonly("tmax", &Computed::TMAX, "TMAX as the program holds it (float32).");

  py::class_<Levels, Computed>(m, "Levels", R"(DREVOK's return levels, one entry per block: af, al, B, BL, BR (float32, the
values the program stores) and B_marker, BL_marker, BR_marker (bool): True where the
curve was not searched and the value is the marker 1.0, not a level. status("B") says
what each value is: a crossing (0), the marker (1), or a lower bound (3), where no row
reaches TMAX/PER and the value is the last row's position. For a sequence of PER values,
B, BL, BR, the markers and the status have a row per block and a column per value.)")
      .def_property_readonly("B", [](const Levels& l) { return l.values[2]; })
      .def_property_readonly("BL", [](const Levels& l) { return l.values[3]; })
      .def_property_readonly("BR", [](const Levels& l) { return l.values[4]; })
      .def_property_readonly("B_marker", [](const Levels& l) { return l.missing[2]; })
      .def_property_readonly("BL_marker", [](const Levels& l) { return l.missing[3]; })
      .def_property_readonly("BR_marker", [](const Levels& l) { return l.missing[4]; })
      .def_property_readonly("per", [](const Levels& l) { return l.second; },
                             "PER as the program holds it (float32): a float, or an array for several values.")
      .def("split", &split<Levels>, "The results for each value of PER in turn (a list of one-value Levels).")
      .def("format", [](const Levels& l) { return result_bytes(drevok::description(), l, py::none()); },
           "The bytes drevok writes to its result file for these blocks, one line each.")
      .def("__repr__", [](const Levels& l) {
        return "<gstcalc.Levels: " + std::to_string(l.size()) + " blocks, TMAX " + std::to_string(l.TMAX) + ", PER " +
               py::str(l.second).cast<std::string>() + ">";
      });

  py::class_<Periods, Computed>(m, "Periods", R"(FANLIR's return periods, one entry per block: af, al, T (float32, the values
the program stores; NaN for a block without a line) and no_line (bool): True for a block
the program writes no line for, whose status("T") is 4 (not written; 0 for a value). For
a sequence of BALL values, T, no_line and the status have a row per block and a column
per value.)")
      .def_property_readonly("T", [](const Periods& p) { return p.values[2]; })
      .def_property_readonly("no_line", [](const Periods& p) { return p.missing[2]; })
      .def_property_readonly("ball", [](const Periods& p) { return p.second; },
                             "BALL as the program holds it (float32): a float, or an array for several values.")
      .def("split", &split<Periods>, "The results for each value of BALL in turn (a list of one-value Periods).")
      .def("format", [](const Periods& p) { return result_bytes(fanlir::description(), p, p.missing[2]); },
           "The bytes fanlir writes to its result file for these blocks: no line where no_line.")
      .def("__repr__", [](const Periods& p) {
        return "<gstcalc.Periods: " + std::to_string(p.size()) + " blocks, TMAX " + std::to_string(p.TMAX) +
               ", BALL " + py::str(p.second).cast<std::string>() + ">";
      });

  py::class_<ResultFile, ColumnSet>(m, "ResultFile", R"(The columns of a result file of drevok (AF, AL, B, BL, BR) or of fanlir (AF, AL, T) as
float32 arrays, r["B"] or r.B, r.af, r.al; NaN in a field of asterisks (a value that did not fit).
stars[name] marks the fields of asterisks, marker[name] DREVOK's marker 1.0 in B, BL or
BR (a value of exactly 1.0000 there, as gst-plot takes it); missing(name) is either.)")
      .def_property_readonly("path", [](const ResultFile& r) { return text(r.path); })
      .def_property_readonly("kind", [](const ResultFile& r) {
        return r.program->result_kind;
      }, "'levels' for a result file of drevok, 'periods' for one of fanlir.")
      .def_property_readonly("line", [](const ResultFile& r) {
        return read_only(py::module_::import("numpy").attr("arange")(1, r.size() + 1, "dtype"_a = "int64"));
      }, "Per line (int64): its number in the file, from 1.")
      .def_readonly("stars", &ResultFile::stars)
      .def_readonly("marker", &ResultFile::marker)
      .def_readonly("origins", &ResultFile::origins, R"(The record of the lines' origins beside the file (gst-batch gather's
gathered.lines for gathered.RES), where one describes the file: a dict of its path and,
per line, task (int64), control (str), the two parameters (float32, by the program's
names: TMAX and PER, or TMAX and BALL), table (str) and block (int64, within its table
file). With it, status() gives 3 (lower_bound) where the record says so, and to_pandas
and to_xarray carry the parameters. None without one; a record that does not describe
the file is left out with a warning.)")
      .def("__repr__", [](const ResultFile& r) {
        return "<gstcalc.ResultFile " + r.path + ": " + std::to_string(r.size()) + " lines>";
      });
}

// Table(...) as a function: the Table of the arrays, made by table_of_arrays.
py::handle table_maker;

// A table of type `type` (Table, or a Python subclass of it) holding the table `made`
// moves out of it.
PyObject* table_of_type(PyTypeObject* type, py::object made) {
  PyObject* self = py::detail::make_new_instance(type);
  auto* inst = reinterpret_cast<py::detail::instance*>(self);
  py::detail::value_and_holder v_h = inst->get_value_and_holder(py::detail::get_type_info(typeid(Table)));
  v_h.value_ptr() = new Table(std::move(made.cast<Table&>()));
  inst->owned = true;
  v_h.type->init_instance(inst, nullptr);
  return self;
}

// A Table is made whole in __new__, as a tuple is: an instance without its C++ value (a
// bare Table.__new__) never exists, and __init__, which pybind11 skips for a made
// instance, only gives help() the signature.
extern "C" PyObject* table_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  PyObject* made = PyObject_Call(table_maker.ptr(), args, kwargs);
  if (!made || Py_TYPE(made) == type) return made;
  try {
    return table_of_type(type, py::reinterpret_steal<py::object>(made));
  } catch (const std::exception& e) {
    PyErr_SetString(PyExc_MemoryError, e.what());
    return nullptr;
  }
}

void bind_table(py::module_& m) {
  table_maker = py::cpp_function(&table_of_arrays, py::name("Table"), py::kw_only(), "af"_a, "al"_a, "rows"_a, "gi"_a,
                                 "nonc"_a, "cumg"_a, "gmin"_a, "di"_a, "first_row"_a = py::none(),
                                 "line"_a = py::none(), "title"_a = "")
                    .release();
  auto view = [](std::vector<float> Table::*v) {
    return [v](const py::object& self) { return view_array(self.cast<const Table&>().*v, self); };
  };
  auto index_view = [](std::vector<std::int64_t> Table::*v) {
    return [v](const py::object& self) { return view_array(self.cast<const Table&>().*v, self); };
  };
  py::class_<Table>(m, "Table", R"(A table file as the programs read it: the blocks they compute, in file order.

Per block: af, al (float32), first_row (int64, where the block's rows start in the row
arrays), rows (int64, N) and line (int64, the line of the file that completed the block).
Per row of all blocks: gi, nonc, cumg (float32). The arrays are read-only views of the
table's memory (no copy). len(table) is the number of blocks; table[i] (or
table.block(i)) the rows of one, and `for block in table` goes through them.

Table(af=, al=, rows=, gi=, nonc=, cumg=, gmin=, di=) makes a table of arrays (copied as
float32 and int64), the blocks one after another unless first_row says where each
starts; ValueError where they make no blocks a table file could give (lengths that
differ, a block without rows or beyond them, a value that is NaN or infinite).)",
                    py::custom_type_setup([](PyHeapTypeObject* h) { h->ht_type.tp_new = &table_new; }))
      .def(py::init(&table_of_arrays), py::kw_only(), "af"_a, "al"_a, "rows"_a, "gi"_a, "nonc"_a, "cumg"_a, "gmin"_a,
           "di"_a, "first_row"_a = py::none(), "line"_a = py::none(), "title"_a = "")
      .def_property_readonly("path", [](const Table& t) { return text(t.path); })
      .def_property_readonly("title", [](const Table& t) { return text(t.title); }, "Line 1 of the file.")
      .def_property_readonly("gmin", [](const Table& t) { return t.GMIN; }, "GMIN, the start of the class axis.")
      .def_property_readonly("di", [](const Table& t) { return t.DI; }, "DI, the class width.")
      .def_property_readonly("af", view(&Table::AF))
      .def_property_readonly("al", view(&Table::AL))
      .def_property_readonly("first_row", index_view(&Table::first_row))
      .def_property_readonly("rows", index_view(&Table::rows))
      .def_property_readonly("line", index_view(&Table::line))
      .def_property_readonly("gi", view(&Table::GI))
      .def_property_readonly("nonc", view(&Table::NONC))
      .def_property_readonly("cumg", view(&Table::CUMG))
      .def("__len__", [](const Table& t) { return t.AF.size(); })
      .def("__getitem__", &table_block, "i"_a)
      .def("block", &table_block, "i"_a,
           "Block i (from 0) as a dict: af, al, line, and read-only views gi, nonc, cumg of its rows.")
      .def("__repr__", [](const Table& t) {
        return "<gstcalc.Table " + t.path + ": " + std::to_string(t.AF.size()) + " blocks, " +
               std::to_string(t.GI.size()) + " rows>";
      });
}

// The raster gst-plot makes of sites at x, y (NaN: no position), found by gst-plot's
// grid finder: None when they lie on no regular grid, else each axis's cell centres (the
// doubles nearest their decimal values, as the NetCDF export writes them) and per site
// its column and row (-1 without a position).
py::object raster_grid(const Array& x_given, const Array& y_given) {
  const FloatArray x = float_array(x_given, "x"), y = float_array(y_given, "y");
  if (x.size() != y.size()) throw py::value_error("x and y differ in length");
  for (const auto& [name, a] : {std::pair{"x", &x}, {"y", &y}})
    for (py::ssize_t i = 0; i < a->size(); ++i)
      if (std::isinf(a->data()[i])) throw py::value_error(std::string(name) + "[" + std::to_string(i) + "] is infinite");
  std::vector<float> px, py_;
  for (py::ssize_t i = 0; i < x.size(); ++i)
    if (!std::isnan(x.data()[i]) && !std::isnan(y.data()[i])) {
      px.push_back(x.data()[i]);
      py_.push_back(y.data()[i]);
    }
  const std::optional<results::SiteGrid> g = results::regular_grid(px, py_);
  if (!g) return py::none();
  std::vector<std::int64_t> col(static_cast<std::size_t>(x.size()), -1), row(col);
  for (py::ssize_t i = 0; i < x.size(); ++i)
    if (!std::isnan(x.data()[i]) && !std::isnan(y.data()[i])) {
      col[static_cast<std::size_t>(i)] = g->x.index(x.data()[i]);
      row[static_cast<std::size_t>(i)] = g->y.index(y.data()[i]);
    }
  auto centres = [](const results::GridAxis& a) {
    std::vector<double> c(static_cast<std::size_t>(a.cells));
    for (int k = 0; k < a.cells; ++k) c[static_cast<std::size_t>(k)] = a.centre(k);
    return owned_array(std::move(c));
  };
  return py::make_tuple(centres(g->x), centres(g->y), owned_array(std::move(col)), owned_array(std::move(row)));
}

// A kind of GstError that is also the OSError `os_error`, str() as GstError's.
py::handle error_kind_type(py::module_& m, const char* name, const char* os_error) {
  py::dict members;
  // With errno and strerror set, OSError's own __str__ would print its "[Errno 2] ..." form.
  // Taking the one of BaseException keeps the text the exception was made with.
  members["__str__"] = py::module_::import("builtins").attr("BaseException").attr("__str__");
  members["__doc__"] = std::string("A GstError that is also ") + os_error + ": a file that cannot be opened or read.";
  const std::string qualified = std::string("gstcalc.") + name;
  // error_type has to exist by now, so GstError must be created before this is called. With both
  // bases, an except clause for either GstError or the OSError kind catches the failure.
  const py::tuple bases = py::make_tuple(error_type, py::module_::import("builtins").attr(os_error));
  PyObject* type = PyErr_NewException(qualified.c_str(), bases.ptr(), members.ptr());
  if (!type) throw py::error_already_set();
  // The module attribute takes a reference of its own. The one from PyErr_NewException is never
  // released, so the handle returned stays valid even if the attribute is deleted.
  m.attr(name) = py::handle(type);
  return type;
}

}  // namespace
}  // namespace gstpy

// The exception types come first, since the kinds derive from GstError and the translator raises
// them. The classes are bound before the functions, so that the signatures in the functions' help
// show the Python class names.
PYBIND11_MODULE(_gstcalc, m) {
  using namespace gstpy;
  m.doc() = kModuleDoc;
  m.attr("__version__") = GST_VERSION;

  // release gives up the wrapper without dropping its reference, so the plain handle stays valid.
  // A static py::object would instead drop it when the process ends, possibly after the
  // interpreter is gone.
  error_type = py::exception<tools::RunFailure>(m, "GstError").release();
  error_type.attr("__doc__") = R"(What a program would stop on, or a result file gst-plot rejects.

code: the program's code ('F6103', 'M6103', ...), or None for a result file's failure;
file, line: where it was met (None where none applies); message: the programs' message
text (or gst-plot's); report: the report the program writes to standard error, which
names the table file as given here and the scratch file as TMP (None without a code); table: for read_table, a Table of the
blocks completed before the failure, for which the program has written its lines.)";
  not_found_type = error_kind_type(m, "FileMissingError", "FileNotFoundError");
  denied_type = error_kind_type(m, "FileDeniedError", "PermissionError");
  directory_type = error_kind_type(m, "FileIsDirectoryError", "IsADirectoryError");
  // Called for a C++ exception that leaves a bound function. One that is no RunFailure passes the
  // catch below and goes on to the next translator, so pybind11's own conversions still work.
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const tools::RunFailure& f) {
      // No table is given, so the attribute is None; read_table_py catches its failure itself to
      // attach one.
      raise_failure(f);
    }
  });

  bind_columns(m);
  bind_table(m);

  m.def("read_table", &read_table_py, "path"_a,
        R"(Reads a table file with the programs' reader, as a run reads its first table file,
and returns a Table. A file a program stops on raises GstError with its report; its
table attribute holds the blocks completed before.)");
  m.def("return_levels", &return_levels_py, "table"_a, "tmax"_a, "per"_a,
        R"(DREVOK's return levels of every block of the table for TMAX and PER (rounded to
float32 as the program reads them). PER may be a sequence: B, BL, BR then have a column
per value, each entry what the program stores for that PER. An arithmetic fault the
program would stop on raises GstError with its code, the file and the line of the block.)");
  m.def("return_periods", &return_periods_py, "table"_a, "tmax"_a, "ball"_a,
        R"(FANLIR's return periods of every block of the table for TMAX and BALL (a number or
a sequence); as return_levels.)");
  // af and al may be left out; the single entry then has 0 in both header columns.
  m.def("block_levels", &block_levels, "cumg"_a, "gmin"_a, "di"_a, "tmax"_a, "per"_a, "af"_a = 0.0, "al"_a = 0.0,
        R"(DREVOK's return levels of one block given by its cumulative counts (rows 1..N),
GMIN and DI: a Levels of one entry.)");
  m.def("block_period", &block_period, "gi"_a, "cumg"_a, "tmax"_a, "ball"_a, "af"_a = 0.0, "al"_a = 0.0,
        R"(FANLIR's return period of one block given by its class values and cumulative
counts: a Periods of one entry.)");
  m.def("_raster_grid", &raster_grid, "x"_a, "y"_a, "The raster gst-plot makes of sites at x, y, or None.");
  m.def("read_result", &read_result_py, "path"_a,
        R"(Reads a result file of either program into a ResultFile, checking every line as gst-plot does;
a file it rejects raises GstError (code None) with gst-plot's file, line and message.)");
  // Bound with *args because the number of values chooses the program. pybind11 can show no
  // argument names for that, so the text begins with the two forms of the call.
  m.def("format_result_line", &format_result_line,
        R"(format_result_line(af, al, b, bl, br) or format_result_line(af, al, t): the bytes of
the line drevok or fanlir writes for these values (rounded to float32), CR LF included.)");
}
