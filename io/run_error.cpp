/*
 * Throws each failure as a plain value that a handler catches by its type.
 */
#include "io/run_error.h"

#include <utility>

namespace io {

void raise(int number, Statement statement, std::string file) {
  throw RunError{number, statement, std::move(file)};
}

void raise_fault(int number) { throw ArithFault{number}; }

}  // namespace io
