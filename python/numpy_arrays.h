#pragma once
// numpy arrays over memory the module filled, handed to numpy without a copy and
// read-only: no result can be changed behind the user's back through them.
#include <pybind11/numpy.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace gstpy {

namespace py = pybind11;

// Clears the array's writeable flag; returns it.
inline py::array read_only(py::array a) {
  py::detail::array_proxy(a.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
  return a;
}

// An array of that shape (one dimension of the vector's length by default) that takes
// the vector's memory over and frees it with itself.
template <class T, class A>
py::array owned_array(std::vector<T, A>&& v, std::vector<py::ssize_t> shape = {}) {
  auto held = std::make_unique<std::vector<T, A>>(std::move(v));
  std::vector<T, A>* raw = held.get();
  py::capsule owner(raw, [](void* p) { delete static_cast<std::vector<T, A>*>(p); });
  held.release();
  if (shape.empty()) shape = {static_cast<py::ssize_t>(raw->size())};
  return read_only(py::array_t<T>(shape, raw->data(), owner));
}

// A boolean array over the vector's bytes (0 or 1), as owned_array.
template <class A>
py::array owned_mask(std::vector<std::uint8_t, A>&& v, std::vector<py::ssize_t> shape = {}) {
  py::array bytes = owned_array(std::move(v), std::move(shape));
  std::vector<py::ssize_t> dims(bytes.shape(), bytes.shape() + bytes.ndim());
  std::vector<py::ssize_t> strides(bytes.strides(), bytes.strides() + bytes.ndim());
  return read_only(py::array(py::dtype("bool"), dims, strides, bytes.data(), bytes));
}

// A one-dimensional array over memory that `base` keeps alive.
template <class T>
py::array view_array(const std::vector<T>& v, py::handle base) {
  return read_only(py::array_t<T>(static_cast<py::ssize_t>(v.size()), v.data(), base));
}

}  // namespace gstpy
