/*
 * Keeps named columns in four parallel vectors, where one position gives a column's name, values,
 * mask and status. add extends all four together, and the lookups by name go through index, whose
 * scan finds the first match or raises KeyError. as_dict fills new arrays and leaves the stored
 * ones alone.
 */
#include "python/column_set.h"

#include "python/decimal_coordinates.h"

namespace gstpy {

void ColumnSet::add(std::string name, py::array value, py::array missing_mask, py::array status_codes) {
  names.push_back(std::move(name));
  values.push_back(std::move(value));
  missing.push_back(std::move(missing_mask));
  status.push_back(std::move(status_codes));
}

py::array ColumnSet::column(const std::string& name) const { return values[index(name)]; }

py::array ColumnSet::missing_of(const std::string& name) const { return missing[index(name)]; }

py::array ColumnSet::status_of(const std::string& name) const { return status[index(name)]; }

bool ColumnSet::contains(const std::string& name) const {
  for (const std::string& n : names)
    if (n == name) return true;
  return false;
}

std::size_t ColumnSet::index(const std::string& name) const {
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return i;
  throw py::key_error(name);
}

// The first dimension only: a column of 4 blocks by 3 parameter values gives 4.
py::ssize_t ColumnSet::size() const { return values.empty() ? 0 : values[0].shape(0); }

py::dict ColumnSet::as_dict(float missing_value) const {
  py::dict out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Both are made C-contiguous so that one flat k names the same entry in values and mask, 2-D
    // columns too.
    const py::array_t<float, py::array::c_style> from(values[i]);
    const py::array_t<bool, py::array::c_style> mask(missing[i]);
    const std::vector<py::ssize_t> shape(from.shape(), from.shape() + from.ndim());
    auto copied = [&]<class T>(T (*convert)(float)) {
      py::array_t<T> copy(shape);
      T* to = copy.mutable_data();
      for (py::ssize_t k = 0; k < from.size(); ++k) to[k] = mask.data()[k] ? missing_value : convert(from.data()[k]);
      return copy;
    };
    const bool coordinate = names[i] == "AF" || names[i] == "AL";
    // The unary plus turns the lambda into a function pointer, from which T is deduced: double
    // here, float below.
    if (coordinate) out[py::str(names[i])] = copied(+[](float f) { return decimal_double(f); });
    else out[py::str(names[i])] = copied(+[](float f) { return f; });
  }
  return out;
}

}  // namespace gstpy
