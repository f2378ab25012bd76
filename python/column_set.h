#pragma once
// Named float32 columns of equal length, each with a mask of the entries that hold no
// value (a marker, a field of asterisks, a block without a line) and the status of each
// entry (what its value is, numbered as tables::ValueKind, 2 a field of asterisks): what
// gstcalc returns for computed results and for result files, and what it hands to pandas.
#include <pybind11/numpy.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tables/description.h"

namespace gstpy {

namespace py = pybind11;

// The status of a field of asterisks, beside the kinds of tables::ValueKind.
inline constexpr std::uint8_t kStarsStatus = 2;

// A read-only mapping of column name to array, as Python sees it.
struct ColumnSet {
  const tables::Description* program = nullptr;  // whose values they are
  std::vector<std::string> names;  // AF, AL, then B, BL, BR or T
  std::vector<py::array> values;   // float32, one per name; value columns 2-D for several parameters
  std::vector<py::array> missing;  // bool, one per name: entries that hold no value
  std::vector<py::array> status;   // uint8, one per name: what each entry is
  py::object line = py::none();    // int64 per entry: the line it comes from (None where none)

  // Adds a column.
  void add(std::string name, py::array value, py::array missing_mask, py::array status_codes);
  // The mask of the column of that name; KeyError for another name.
  py::array missing_of(const std::string& name) const;
  // The status of the column of that name; KeyError for another name.
  py::array status_of(const std::string& name) const;
  // The column of that name; KeyError for another name.
  py::array column(const std::string& name) const;
  // Whether there is a column of that name.
  bool contains(const std::string& name) const;
  // The number of entries of each column (blocks or lines).
  py::ssize_t size() const;
  // Copies of the columns with `missing_value` in the entries that hold no value; AF and
  // AL as float64, each the double nearest its decimal.
  py::dict as_dict(float missing_value) const;

 private:
  std::size_t index(const std::string& name) const;
};

}  // namespace gstpy
