#pragma once
// Floats compared to the bit and shown exactly: the bits of a float, and its %a text
// for failure messages.
#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>

namespace testing_support {

// The bits of f: equal bits are the only equality the tests accept (-0 is not 0).
inline std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

// f as %a prints it: exact, so two floats that differ never look alike.
inline std::string hex(float f) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%a", static_cast<double>(f));
  return buf;
}

}  // namespace testing_support
