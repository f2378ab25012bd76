#pragma once
// What the module takes from Python: numbers, arrays of numbers or of whole numbers, and
// PER or BALL, each converted where the function names it, so that a wrong argument
// raises TypeError or ValueError naming it instead of pybind11's list of signatures.
#include <pybind11/numpy.h>

#include <cstdint>
#include <string>
#include <vector>

namespace gstpy {

namespace py = pybind11;

// An argument as given, converted by number() or by the array functions below.
struct Number {
  py::object given;
};
struct Array {
  py::object given;
};
struct Path {
  py::object given;
};
// PER or BALL as given: a number or a sequence of numbers, as help() names it.
struct Parameter {
  py::object given;
};

using FloatArray = py::array_t<float, py::array::c_style | py::array::forcecast>;

// A Python number as a program's single-precision parameter: rounded to the nearest
// double, then float, as the programs read theirs; beyond the single range (NaN too) it is
// refused as the programs refuse such a text (6104). TypeError for no number.
float parameter(double v, const char* name);
float number(const Number& n, const char* name);
float number(py::handle v, const char* name);

// The argument as a C-contiguous float32 array of one dimension (a copy where it is not
// one already); TypeError for no array of numbers, ValueError for another shape.
FloatArray float_array(const Array& a, const char* name);
// The argument as int64 entries: integers, or floats that are whole numbers within int64.
std::vector<std::int64_t> index_column(const Array& a, const char* name);

// The file name of a str, bytes or os.PathLike, as open() takes it; TypeError for another
// object, ValueError for a name with a NUL byte (which would name another file).
std::string file_name(const Path& p);

// The second parameter as the computations take it: one float32 value, or a sequence of
// them; `given` is what the result reports (a float, or a read-only float32 array).
struct Second {
  std::vector<float> values;
  py::object given;
};
Second second_parameter(const Parameter& p, const char* name);

}  // namespace gstpy

namespace pybind11::detail {

// Each takes any object: the function converts it and says what it must be.
#define GSTPY_ANY_OBJECT(T, text)                                         \
  template <>                                                             \
  struct type_caster<T> {                                                 \
    PYBIND11_TYPE_CASTER(T, const_name(text));                            \
    bool load(handle src, bool) {                                         \
      value.given = reinterpret_borrow<object>(src);                      \
      return true;                                                        \
    }                                                                     \
    static handle cast(const T& v, return_value_policy, handle) {         \
      return v.given.inc_ref();                                           \
    }                                                                     \
  };
GSTPY_ANY_OBJECT(gstpy::Number, "float")
GSTPY_ANY_OBJECT(gstpy::Array, "numpy.typing.ArrayLike")
GSTPY_ANY_OBJECT(gstpy::Path, "os.PathLike")
GSTPY_ANY_OBJECT(gstpy::Parameter, "float | collections.abc.Sequence[float]")
#undef GSTPY_ANY_OBJECT

}  // namespace pybind11::detail
