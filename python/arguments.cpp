/*
 * Turns Python arguments into C++ values and reports bad ones by the argument's name: a TypeError
 * for the wrong kind of object, a ValueError for a value or shape that cannot be used. Single
 * numbers go through parameter, which checks the range before narrowing to float; number and
 * second_parameter both end there. Arrays are converted by numpy first and then checked for their
 * dimensions, and index_column also checks that no entry changes its value on the way to int64.
 */
#include "python/arguments.h"

#include <cmath>
#include <new>
#include <string>

#include "io/decimal_to_float.h"
#include "python/numpy_arrays.h"

namespace gstpy {
namespace {

// The Python type's name, for a message.
std::string type_name(py::handle v) { return py::str(py::type::handle_of(v).attr("__name__")).cast<std::string>(); }

std::string entry(const char* name, std::size_t i) { return std::string(name) + "[" + std::to_string(i) + "]"; }

// Any array the argument makes, as numpy.asarray makes it; TypeError for none.
py::array any_array(const py::object& v, const char* name) {
  py::array a = py::array::ensure(v);
  if (!a) throw py::type_error(std::string(name) + " must be an array of numbers, not " + type_name(v));
  return a;
}

// The array of numbers as T; numpy casts every number kind to every other, so only
// memory can fail.
template <class T>
py::array_t<T, py::array::c_style | py::array::forcecast> as(const py::array& a) {
  auto t = py::array_t<T, py::array::c_style | py::array::forcecast>::ensure(a);
  if (!t) throw std::bad_alloc();
  return t;
}

}  // namespace

float parameter(double v, const char* name) {
  // Written as a negated <= so that NaN, which fails every comparison, is refused along with
  // infinities and numbers too large for a float.
  if (!(std::fabs(v) <= io::decimal::kFloatLimit))
    throw py::value_error(std::string(name) + " is not a number in the single-precision range");
  return static_cast<float>(v);
}

float number(py::handle v, const char* name) {
  const double d = PyFloat_AsDouble(v.ptr());
  // -1.0 is both the error mark and an ordinary value, so only a pending Python error makes it a
  // failure.
  if (d == -1.0 && PyErr_Occurred()) {
    // The kind of error is read before PyErr_Clear discards it. An int too large for a double,
    // such as 10**400, overflows here and gets the same message as one beyond the float range.
    const bool overflow = PyErr_ExceptionMatches(PyExc_OverflowError);
    PyErr_Clear();
    if (overflow) throw py::value_error(std::string(name) + " is not a number in the single-precision range");
    throw py::type_error(std::string(name) + " must be a number, not " + type_name(v));
  }
  return parameter(d, name);
}

float number(const Number& n, const char* name) { return number(n.given, name); }

FloatArray float_array(const Array& a, const char* name) {
  const FloatArray f = FloatArray::ensure(a.given);
  if (!f) throw py::type_error(std::string(name) + " must be an array of numbers, not " + type_name(a.given));
  if (f.ndim() != 1) throw py::value_error(std::string(name) + " must be a one-dimensional array");
  return f;
}

std::vector<std::int64_t> index_column(const Array& a, const char* name) {
  const py::array any = any_array(a.given, name);
  const char kind = any.dtype().kind();
  // The kind is tested before any cast, because forcecast would also convert kinds that are no
  // integers, such as complex numbers. Booleans pass and become 0 and 1.
  if (kind != 'f' && kind != 'i' && kind != 'u' && kind != 'b')
    throw py::type_error(std::string(name) + " must be an array of integers, not of dtype " +
                         py::str(any.dtype()).cast<std::string>());
  if (any.ndim() != 1) throw py::value_error(std::string(name) + " must be a one-dimensional array");
  if (kind == 'f') {  // whole numbers given as floats, as numpy makes of [] or of [6.0]
    const auto d = as<double>(any);
    std::vector<std::int64_t> out;
    for (py::ssize_t i = 0; i < d.size(); ++i) {
      const double v = d.data()[i];
      // The bound is strict because 2^63 is itself a double but one more than int64 holds. NaN
      // fails the first test, and 6.5 fails the second as its truncation is 6.
      if (!(std::fabs(v) < 0x1p63) || v != std::trunc(v))
        throw py::value_error(entry(name, static_cast<std::size_t>(i)) + " is not a whole number within int64");
      out.push_back(static_cast<std::int64_t>(v));
    }
    return out;
  }
  // Narrower unsigned types fit int64 whole, so only the 8-byte one is searched.
  if (kind == 'u' && any.itemsize() == 8) {  // beyond int64 it would wrap round to a negative count
    const auto u = as<std::uint64_t>(any);
    for (py::ssize_t i = 0; i < u.size(); ++i)
      if (u.data()[i] > static_cast<std::uint64_t>(INT64_MAX))
        throw py::value_error(entry(name, static_cast<std::size_t>(i)) + " is beyond int64");
  }
  const auto i64 = as<std::int64_t>(any);
  return {i64.data(), i64.data() + i64.size()};
}

std::string file_name(const Path& p) {
  PyObject* bytes = nullptr;
  if (!PyUnicode_FSConverter(p.given.ptr(), &bytes)) {
    // UnicodeError is a subclass of ValueError, so it is tested first; otherwise an unencodable
    // path would be reported as one with a NUL byte.
    const bool unencodable = PyErr_ExceptionMatches(PyExc_UnicodeError);
    const bool nul = !unencodable && PyErr_ExceptionMatches(PyExc_ValueError);
    PyErr_Clear();
    if (unencodable) throw py::value_error("path has characters no file name can hold");
    if (nul) throw py::value_error("path contains a NUL byte");
    throw py::type_error("path must be a str, bytes or os.PathLike, not " + type_name(p.given));
  }
  // The converter hands over a new reference, which the steal takes on, so the bytes object is
  // released once its text is copied.
  return py::reinterpret_steal<py::bytes>(bytes).cast<std::string>();
}

Second second_parameter(const Parameter& p, const char* name) {
  const py::object& v = p.given;
  Second s;
  if (py::isinstance<py::float_>(v) || py::isinstance<py::int_>(v) || (py::isinstance<py::array>(v) && py::array(v).ndim() == 0)) {
    s.values = {number(v, name)};
    // The number is given back after rounding to float, so 0.1 becomes 0.10000000149011612: the
    // value in use, not the one typed.
    s.given = py::float_(s.values[0]);
    return s;
  }
  // Read as doubles so that parameter sees each number before it is narrowed; as a float, 1e40
  // would already be infinite.
  const auto seq = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(v);
  if (!seq || seq.ndim() != 1 || seq.size() == 0)
    throw py::type_error(std::string(name) + " must be a number or a non-empty sequence of numbers");
  for (py::ssize_t k = 0; k < seq.size(); ++k) s.values.push_back(parameter(seq.data()[k], name));
  // owned_array gets a copy, so that s.values keeps its own numbers.
  s.given = owned_array(std::vector<float>(s.values));
  return s;
}

}  // namespace gstpy
