/*
 * Keeps names, values and masks in three parallel vectors that add extends together, so one index
 * serves all three. Lookup by name is a linear scan, and a repeated name would find its first
 * column.
 */
#include "python/column_set.h"

namespace gstpy {

void ColumnSet::add(std::string name, py::array value, py::array missing_mask) {
  names.push_back(std::move(name));
  values.push_back(std::move(value));
  missing.push_back(std::move(missing_mask));
}

py::array ColumnSet::column(const std::string& name) const { return values[index(name)]; }

py::array ColumnSet::missing_of(const std::string& name) const { return missing[index(name)]; }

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

// The first axis counts the entries, for a 2-D value column too.
py::ssize_t ColumnSet::size() const { return values.empty() ? 0 : values[0].shape(0); }

py::dict ColumnSet::as_dict(float missing_value) const {
  py::dict out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Both arrays are taken in C order, so position k means the same entry in values and mask, in
    // one dimension or two.
    const py::array_t<float, py::array::c_style> from(values[i]);
    const py::array_t<bool, py::array::c_style> mask(missing[i]);
    py::array_t<float> copy(std::vector<py::ssize_t>(from.shape(), from.shape() + from.ndim()));
    float* to = copy.mutable_data();
    for (py::ssize_t k = 0; k < from.size(); ++k) to[k] = mask.data()[k] ? missing_value : from.data()[k];
    out[py::str(names[i])] = copy;
  }
  return out;
}

}  // namespace gstpy
