#pragma once
// numpy arrays over memory the module filled, handed to numpy without a copy.
#include <pybind11/numpy.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace gstpy {

namespace py = pybind11;

// A one-dimensional array that takes the vector's memory over and frees it with itself.
template <class T, class A>
py::array owned_array(std::vector<T, A>&& v) {
  auto held = std::make_unique<std::vector<T, A>>(std::move(v));
  std::vector<T, A>* raw = held.get();
  py::capsule owner(raw, [](void* p) { delete static_cast<std::vector<T, A>*>(p); });
  held.release();
  return py::array_t<T>(static_cast<py::ssize_t>(raw->size()), raw->data(), owner);
}

// A boolean array over the vector's bytes (0 or 1), as owned_array.
template <class A>
py::array owned_mask(std::vector<std::uint8_t, A>&& v) {
  py::array bytes = owned_array(std::move(v));
  return py::array(py::dtype("bool"), {bytes.shape(0)}, {py::ssize_t{1}}, bytes.data(), bytes);
}

// A one-dimensional array over memory that `base` keeps alive.
template <class T>
py::array view_array(const std::vector<T>& v, py::handle base) {
  return py::array_t<T>(static_cast<py::ssize_t>(v.size()), v.data(), base);
}

}  // namespace gstpy
