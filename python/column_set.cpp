#include "python/column_set.h"

namespace gstpy {

void ColumnSet::add(std::string name, py::array value, py::array missing_mask) {
  names.push_back(std::move(name));
  values.push_back(std::move(value));
  missing.push_back(std::move(missing_mask));
}

py::array ColumnSet::column(const std::string& name) const { return values[index(name)]; }

py::array ColumnSet::missing_of(const std::string& name) const { return missing[index(name)]; }

std::size_t ColumnSet::index(const std::string& name) const {
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return i;
  throw py::key_error(name);
}

py::ssize_t ColumnSet::size() const { return values.empty() ? 0 : values[0].shape(0); }

py::dict ColumnSet::as_dict(float missing_value) const {
  py::dict out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    py::array_t<float> copy(values[i].shape(0));
    auto to = copy.mutable_unchecked<1>();
    auto from = py::array_t<float>(values[i]).unchecked<1>();
    for (py::ssize_t k = 0; k < to.shape(0); ++k) to(k) = from(k);
    auto mask = py::array_t<bool>(missing[i]).unchecked<1>();
    for (py::ssize_t k = 0; k < to.shape(0); ++k)
      if (mask(k)) to(k) = missing_value;
    out[py::str(names[i])] = copy;
  }
  return out;
}

}  // namespace gstpy
