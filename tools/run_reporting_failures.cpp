/*
 * Runs a tool's body and turns a failure it throws, or a failed flush of standard output, into one
 * line on standard error and the failure status.
 */
#include "tools/failure.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <utility>

#include "io/platform.h"

namespace tools {

namespace {

// The failure an exception stands for.
Failure failure_of(std::exception_ptr e) {
  try {
    std::rethrow_exception(std::move(e));
  } catch (const Failure& f) {
    return f;
  } catch (const std::bad_alloc&) {
    return Failure{{}, 0, "not enough memory"};
  } catch (const std::exception& x) {
    return Failure{{}, 0, x.what()};
  }
}

}  // namespace

int run_reporting_failures(std::string_view tool, const std::function<int()>& body) {
  Failure failure;
  try {
    const int status = body();
    // Buffered output may fail only here, so the body's status counts only once the flush
    // succeeds.
    if (std::fflush(stdout) == 0) return status;
    failure.what = std::string("cannot write standard output: ").append(std::strerror(errno));
  } catch (...) {
    failure = failure_of(std::current_exception());
    // Puts out what the body had printed before the failure line; the first failure stays the one
    // reported.
    std::fflush(stdout);
  }
  io::platform().write_stderr(failure_line(tool, failure));
  return kFailureStatus;
}

}  // namespace tools
