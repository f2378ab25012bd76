// The Python module gstcalc: the programs' table reader, DREVOK's and FANLIR's
// computations and their result-line layouts, and the result-file reader, over
// numpy arrays. Long work runs without the GIL; arrays are handed over without a copy.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl/filesystem.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "drevok/description.h"
#include "fanlir/description.h"
#include "io/decimal_to_float.h"
#include "python/block_results.h"
#include "python/column_set.h"
#include "python/numpy_arrays.h"
#include "python/table_file.h"
#include "results/result_columns.h"
#include "results/result_format.h"
#include "tools/programs.h"
#include "tools/run_failure.h"

namespace gstpy {
namespace {

using namespace pybind11::literals;

// DREVOK's values for some blocks, with the parameters they were computed for.
struct Levels : ColumnSet {
  float TMAX = 0.0f, PER = 0.0f;
};

// FANLIR's values for some blocks, with the parameters they were computed for.
struct Periods : ColumnSet {
  float TMAX = 0.0f, BALL = 0.0f;
};

// The columns of a result file, with its fields of asterisks and markers.
struct ResultFile : ColumnSet {
  std::string path;
  const tables::Description* program = nullptr;  // whose result file it is
  py::dict stars, marker;
};

// gstcalc.GstError; created once with the module and kept for its lifetime.
py::handle error_type;

// Text from bytes that may not be UTF-8 (a title, a path): undecodable bytes kept as
// surrogates, as Python keeps them in file names.
py::str text(const std::string& s) {
  return py::reinterpret_steal<py::str>(PyUnicode_DecodeUTF8(s.data(), static_cast<py::ssize_t>(s.size()), "surrogateescape"));
}

py::object text_or_none(const std::string& s) { return s.empty() ? py::object(py::none()) : py::object(text(s)); }

// Raises the failure as a GstError carrying its parts and `table`.
void raise_failure(const tools::RunFailure& f, const py::object& table = py::none()) {
  py::object e = py::reinterpret_borrow<py::object>(error_type)(text(f.text()));
  e.attr("table") = table;
  e.attr("code") = text_or_none(f.code);
  e.attr("file") = text_or_none(f.file);
  e.attr("line") = f.line > 0 ? py::object(py::int_(f.line)) : py::object(py::none());
  e.attr("message") = text(f.message);
  e.attr("report") = text_or_none(f.report);
  PyErr_SetObject(error_type.ptr(), e.ptr());
}

// A Python number as a program's single-precision parameter: rounded to the nearest
// double, then float, as the programs read theirs; beyond the single range it is
// refused as the programs refuse such a text (6104).
float parameter(double v, const char* name) {
  if (!(std::fabs(v) <= io::decimal::kFloatLimit))
    throw py::value_error(std::string(name) + " is not a number in the single-precision range");
  return static_cast<float>(v);
}

template <class T, int Flags>
std::span<const T> span_of(const py::array_t<T, Flags>& a) {
  return {a.data(), static_cast<std::size_t>(a.size())};
}

// The table's columns as the computations take them.
Blocks blocks_of(const Table& t) {
  return Blocks{t.GMIN, t.DI, t.AF, t.AL, t.first_row, t.rows, t.GI, t.CUMG, t.path, t.line};
}

// Adds the columns AF and AL, whose entries all hold a value.
void add_header(ColumnSet& set, std::vector<float>&& AF, std::vector<float>&& AL) {
  const std::size_t n = AF.size();
  set.add("AF", owned_array(std::move(AF)), owned_mask(std::vector<std::uint8_t>(n, 0)));
  set.add("AL", owned_array(std::move(AL)), owned_mask(std::vector<std::uint8_t>(n, 0)));
}

Levels levels_object(LevelColumns&& c, float TMAX, float PER) {
  Levels l;
  l.TMAX = TMAX;
  l.PER = PER;
  add_header(l, std::move(c.AF), std::move(c.AL));
  l.add("B", owned_array(std::move(c.B)), owned_mask(std::move(c.B_marker)));
  l.add("BL", owned_array(std::move(c.BL)), owned_mask(std::move(c.BL_marker)));
  l.add("BR", owned_array(std::move(c.BR)), owned_mask(std::move(c.BR_marker)));
  return l;
}

Periods periods_object(PeriodColumns&& c, float TMAX, float BALL) {
  Periods p;
  p.TMAX = TMAX;
  p.BALL = BALL;
  add_header(p, std::move(c.AF), std::move(c.AL));
  p.add("T", owned_array(std::move(c.T)), owned_mask(std::move(c.no_line)));
  return p;
}

// The program's result file lines for the columns' rows; with `skip`, rows whose entry of
// it is true give no line.
py::bytes result_bytes(const tables::Description& program, const ColumnSet& set, const py::object& skip) {
  std::vector<py::array_t<float>> columns;
  for (const py::array& v : set.values) columns.emplace_back(v);
  const py::array_t<bool> skipped = skip.is_none() ? py::array_t<bool>(0) : py::array_t<bool>(skip);
  std::string out;
  {
    py::gil_scoped_release free;
    std::vector<float> line(columns.size());
    for (py::ssize_t row = 0; row < set.size(); ++row) {
      if (skipped.size() && skipped.data()[row]) continue;
      for (std::size_t k = 0; k < columns.size(); ++k) line[k] = columns[k].data()[row];
      results::append_result_line(program, line, out);
    }
  }
  return py::bytes(out);
}

py::object read_table_py(const std::filesystem::path& path) {
  const std::string p = path.string();
  Table t;
  try {
    py::gil_scoped_release free;
    read_table(p, t);
  } catch (const tools::RunFailure& f) {
    raise_failure(f, py::cast(std::move(t)));
    throw py::error_already_set();
  }
  return py::cast(std::move(t));
}

// One program's computation over the table's blocks, without the GIL, as a Python object.
template <class Columns, class Result>
Result over_table(const Table& t, float TMAX, float second, Columns (*compute)(const Blocks&, float, float),
                  Result (*wrap)(Columns&&, float, float)) {
  Columns c;
  {
    py::gil_scoped_release free;
    c = compute(blocks_of(t), TMAX, second);
  }
  return wrap(std::move(c), TMAX, second);
}

Levels return_levels_py(const Table& t, double tmax, double per) {
  return over_table(t, parameter(tmax, "tmax"), parameter(per, "per"), &return_levels, &levels_object);
}

Periods return_periods_py(const Table& t, double tmax, double ball) {
  return over_table(t, parameter(tmax, "tmax"), parameter(ball, "ball"), &return_periods, &periods_object);
}

using FloatArray = py::array_t<float, py::array::c_style | py::array::forcecast>;

// One block of `rows` rows from the caller's arrays; ValueError when they are no block.
Blocks one_block(const float (&header)[2], const std::int64_t (&place)[2], const FloatArray& gi, const FloatArray& cumg,
                 float GMIN, float DI) {
  if (gi.ndim() != 1 || cumg.ndim() != 1) throw py::value_error("the rows must be one-dimensional arrays");
  Blocks b{GMIN, DI, {header, 1}, {header + 1, 1}, {place, 1}, {place + 1, 1}, span_of(gi), span_of(cumg), "", {}};
  if (std::string why = blocks_problem(b); !why.empty()) throw py::value_error(why);
  return b;
}

Levels block_levels(const FloatArray& cumg, double gmin, double di, double tmax, double per, double af, double al) {
  const float header[2] = {parameter(af, "af"), parameter(al, "al")};
  const std::int64_t place[2] = {0, cumg.size()};
  const Blocks b = one_block(header, place, cumg, cumg, parameter(gmin, "gmin"), parameter(di, "di"));
  const float TMAX = parameter(tmax, "tmax"), PER = parameter(per, "per");
  return levels_object(return_levels(b, TMAX, PER), TMAX, PER);
}

Periods block_period(const FloatArray& gi, const FloatArray& cumg, double tmax, double ball, double af, double al) {
  const float header[2] = {parameter(af, "af"), parameter(al, "al")};
  const std::int64_t place[2] = {0, cumg.size()};
  const Blocks b = one_block(header, place, gi, cumg, 0.0f, 0.0f);
  const float TMAX = parameter(tmax, "tmax"), BALL = parameter(ball, "ball");
  return periods_object(return_periods(b, TMAX, BALL), TMAX, BALL);
}

ResultFile read_result_py(const std::filesystem::path& path) {
  ResultFile r;
  r.path = path.string();
  results::ResultColumns c;
  {
    py::gil_scoped_release free;
    c = results::read_result_columns(r.path);
  }
  r.program = c.program;
  for (std::size_t i = 0; i < static_cast<std::size_t>(c.count); ++i) {
    const tables::ResultColumn& column = c.program->columns[i];
    r.stars[column.name] = owned_mask(std::move(c.stars[i]));
    if (column.marked) r.marker[column.name] = owned_mask(std::move(c.marker[i]));
    r.add(column.name, owned_array(std::move(c.value[i])), owned_mask(std::move(c.missing[i])));
  }
  return r;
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
  for (const py::handle v : args) {
    const float f = parameter(v.cast<double>(), "a value");
    values.push_back(f);
  }
  std::string out;
  results::append_result_line(program, values, out);
  return py::bytes(out);
}

// The row columns of block i as views, with its header and line.
py::dict table_block(const py::object& self, py::ssize_t i) {
  const Table& t = self.cast<const Table&>();
  const auto n = static_cast<py::ssize_t>(t.AF.size());
  if (i < 0) i += n;
  if (i < 0 || i >= n) throw py::index_error("block " + std::to_string(i) + " of " + std::to_string(n));
  const auto k = static_cast<std::size_t>(i);
  const auto first = static_cast<py::ssize_t>(t.first_row[k]), rows = static_cast<py::ssize_t>(t.rows[k]);
  auto rows_of = [&](const std::vector<float>& v) { return py::array_t<float>(rows, v.data() + first, self); };
  return py::dict("af"_a = t.AF[k], "al"_a = t.AL[k], "line"_a = t.line[k], "gi"_a = rows_of(t.GI),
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

void bind_columns(py::module_& m) {
  py::class_<ColumnSet>(m, "Columns", R"(Named float32 columns of equal length, each with a mask of the entries that
hold no value (a marker, a field of asterisks, a block without a line).)")
      .def_property_readonly("names", [](const ColumnSet& c) {
        py::tuple t(c.names.size());
        for (std::size_t i = 0; i < c.names.size(); ++i) t[i] = py::str(c.names[i]);
        return t;
      },
                             "The column names in line order: AF, AL, then B, BL, BR or T.")
      .def("__len__", &ColumnSet::size)
      .def("__getitem__", &ColumnSet::column, "name"_a, "The float32 column of that name.")
      .def("missing", &ColumnSet::missing_of, "name"_a, "The bool mask of the entries of that column that hold no value.")
      .def("as_dict", &ColumnSet::as_dict, "missing"_a = std::nanf(""),
           R"(A dict of copies of the columns, `missing` (NaN) in the entries that hold no
value: pandas.DataFrame(result.as_dict()) is a data frame of the results.)")
      .def("to_pandas", [](const ColumnSet& c) { return py::module_::import("pandas").attr("DataFrame")(c.as_dict(std::nanf(""))); },
           "pandas.DataFrame(self.as_dict()); needs pandas, which gstcalc itself does not.");

  py::class_<Levels, ColumnSet>(m, "Levels", R"(DREVOK's return levels, one entry per block: af, al, B, BL, BR (float32, the
values the program stores) and B_marker, BL_marker, BR_marker (bool): True where the
curve was not searched and the value is the marker 1.0, not a level.)")
      .def_property_readonly("af", [](const Levels& l) { return l.values[0]; })
      .def_property_readonly("al", [](const Levels& l) { return l.values[1]; })
      .def_property_readonly("B", [](const Levels& l) { return l.values[2]; })
      .def_property_readonly("BL", [](const Levels& l) { return l.values[3]; })
      .def_property_readonly("BR", [](const Levels& l) { return l.values[4]; })
      .def_property_readonly("B_marker", [](const Levels& l) { return l.missing[2]; })
      .def_property_readonly("BL_marker", [](const Levels& l) { return l.missing[3]; })
      .def_property_readonly("BR_marker", [](const Levels& l) { return l.missing[4]; })
      .def_readonly("tmax", &Levels::TMAX, "TMAX as the program holds it (float32).")
      .def_readonly("per", &Levels::PER, "PER as the program holds it (float32).")
      .def("format", [](const Levels& l) { return result_bytes(drevok::description(), l, py::none()); },
           "The bytes drevok writes to its result file for these blocks, one line each.")
      .def("__repr__", [](const Levels& l) {
        return "<gstcalc.Levels: " + std::to_string(l.size()) + " blocks, TMAX " + std::to_string(l.TMAX) + ", PER " +
               std::to_string(l.PER) + ">";
      });

  py::class_<Periods, ColumnSet>(m, "Periods", R"(FANLIR's return periods, one entry per block: af, al, T (float32, the values
the program stores; NaN for a block without a line) and no_line (bool): True for a block
the program writes no line for.)")
      .def_property_readonly("af", [](const Periods& p) { return p.values[0]; })
      .def_property_readonly("al", [](const Periods& p) { return p.values[1]; })
      .def_property_readonly("T", [](const Periods& p) { return p.values[2]; })
      .def_property_readonly("no_line", [](const Periods& p) { return p.missing[2]; })
      .def_readonly("tmax", &Periods::TMAX, "TMAX as the program holds it (float32).")
      .def_readonly("ball", &Periods::BALL, "BALL as the program holds it (float32).")
      .def("format", [](const Periods& p) { return result_bytes(fanlir::description(), p, p.missing[2]); },
           "The bytes fanlir writes to its result file for these blocks: no line where no_line.")
      .def("__repr__", [](const Periods& p) {
        return "<gstcalc.Periods: " + std::to_string(p.size()) + " blocks, TMAX " + std::to_string(p.TMAX) +
               ", BALL " + std::to_string(p.BALL) + ">";
      });

  py::class_<ResultFile, ColumnSet>(m, "ResultFile", R"(The columns of a result file of drevok (AF, AL, B, BL, BR) or of fanlir (AF, AL, T) as
float32 arrays, r["B"]; NaN in a field of asterisks (a value that did not fit).
stars[name] marks the fields of asterisks, marker[name] DREVOK's marker 1.0 in B, BL or
BR (a value of exactly 1.0000 there, as gst-plot takes it); missing(name) is either.)")
      .def_property_readonly("path", [](const ResultFile& r) { return text(r.path); })
      .def_property_readonly("kind", [](const ResultFile& r) {
        return r.program->result_kind;
      }, "'levels' for a result file of drevok, 'periods' for one of fanlir.")
      .def_readonly("stars", &ResultFile::stars)
      .def_readonly("marker", &ResultFile::marker)
      .def("__repr__", [](const ResultFile& r) {
        return "<gstcalc.ResultFile " + r.path + ": " + std::to_string(r.size()) + " lines>";
      });
}

void bind_table(py::module_& m) {
  auto view = [](std::vector<float> Table::*v) {
    return [v](const py::object& self) { return view_array(self.cast<const Table&>().*v, self); };
  };
  auto index_view = [](std::vector<std::int64_t> Table::*v) {
    return [v](const py::object& self) { return view_array(self.cast<const Table&>().*v, self); };
  };
  py::class_<Table>(m, "Table", R"(A table file as the programs read it: the blocks they compute, in file order.

Per block: af, al (float32), first_row (int64, where the block's rows start in the row
arrays), rows (int64, N) and line (int64, the line of the file that completed the block).
Per row of all blocks: gi, nonc, cumg (float32). The arrays are views of the table's
memory (no copy). len(table) is the number of blocks; table.block(i) the rows of one.)")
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
      .def("block", &table_block, "i"_a,
           "Block i (from 0) as a dict: af, al, line, and views gi, nonc, cumg of its rows.")
      .def("__repr__", [](const Table& t) {
        return "<gstcalc.Table " + t.path + ": " + std::to_string(t.AF.size()) + " blocks, " +
               std::to_string(t.GI.size()) + " rows>";
      });
}

}  // namespace
}  // namespace gstpy

PYBIND11_MODULE(gstcalc, m) {
  using namespace gstpy;
  m.doc() = kModuleDoc;
  m.attr("__version__") = GST_VERSION;

  error_type = py::exception<tools::RunFailure>(m, "GstError").release();
  error_type.attr("__doc__") = R"(What a program would stop on, or a result file gst-plot rejects.

code: the program's code ('F6103', 'M6103', ...), or None for a result file's failure;
file, line: where it was met (None where none applies); message: the programs' message
text (or gst-plot's); report: the report the program writes to standard error, which
names the table file as given here and the scratch file as TMP (None without a code); table: for read_table, a Table of the
blocks completed before the failure, for which the program has written its lines.)";
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const tools::RunFailure& f) {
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
float32 as the program reads them). An arithmetic fault the program would stop on raises
GstError with its code, the file and the line of the block.)");
  m.def("return_periods", &return_periods_py, "table"_a, "tmax"_a, "ball"_a,
        R"(FANLIR's return periods of every block of the table for TMAX and BALL; as
return_levels.)");
  m.def("block_levels", &block_levels, "cumg"_a, "gmin"_a, "di"_a, "tmax"_a, "per"_a, "af"_a = 0.0, "al"_a = 0.0,
        R"(DREVOK's return levels of one block given by its cumulative counts (rows 1..N),
GMIN and DI: a Levels of one entry.)");
  m.def("block_period", &block_period, "gi"_a, "cumg"_a, "tmax"_a, "ball"_a, "af"_a = 0.0, "al"_a = 0.0,
        R"(FANLIR's return period of one block given by its class values and cumulative
counts: a Periods of one entry.)");
  m.def("read_result", &read_result_py, "path"_a,
        R"(Reads a result file of either program into a ResultFile, checking every line as gst-plot does;
a file it rejects raises GstError (code None) with gst-plot's file, line and message.)");
  m.def("format_result_line", &format_result_line,
        R"(format_result_line(af, al, b, bl, br) or format_result_line(af, al, t): the bytes of
the line drevok or fanlir writes for these values (rounded to float32), CR LF included.)");
}
