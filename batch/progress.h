#pragma once
// A status line kept up to date on standard error while a step works through its
// items, where standard error is a terminal: the step, its counts, the rate and an
// estimate of the time left, redrawn in place at most ten times a second and wiped
// when the step ends, so that what the step prints stays as it is. Elsewhere (a file,
// a pipe) it writes nothing.
#include <chrono>
#include <cstddef>
#include <string>

#include "io/platform.h"

namespace batch {

// The words of a step's line: "run: 17 done, 2 failed, 3 pending, 4.1/s, 0:05 left".
struct ProgressWords {
  const char* step;
  const char* ok;
  const char* bad;  // nullptr for a step whose items cannot fail
};

// Collections at least this large show the progress of prepare and check.
inline constexpr std::size_t kLargeCollection = 1000;

// Whether the calling process's standard error is a terminal.
bool stderr_is_terminal();

// The line for these counts after `seconds`, of which `settled_before` items were
// settled before the step began: rate and time left once an item has settled here.
std::string progress_line(const ProgressWords& words, std::size_t total, std::size_t ok, std::size_t bad,
                          std::size_t settled_before, double seconds);

class Progress {
 public:
  // A line over `total` items, `ok_before` of them settled already; drawn on `shown`.
  Progress(io::Platform& platform, bool shown, ProgressWords words, std::size_t total, std::size_t ok_before = 0);
  ~Progress();  // wipes the line
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void ok() { ++ok_, tick(); }
  void bad() { ++bad_, tick(); }
  // Redraws the line when it is due.
  void tick();

 private:
  using Clock = std::chrono::steady_clock;
  void draw();

  io::Platform& platform_;
  bool shown_;
  ProgressWords words_;
  std::size_t total_, before_, ok_, bad_ = 0;
  Clock::time_point start_ = Clock::now(), drawn_{};
  bool ever_drawn_ = false;
};

}  // namespace batch
