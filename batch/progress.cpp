/*
 * Builds a one-line progress report and rewrites it in place on the terminal. The counters feed
 * progress_line, which depends only on the counts and seconds passed to it, while tick limits how
 * often draw writes. When shown_ is false nothing is written, though the counts still run.
 */
#include "batch/progress.h"

#include <unistd.h>

#include <cassert>
#include <cmath>
#include <cstdio>

namespace batch {
namespace {

// The shortest time between two drawings of the line.
constexpr auto kRedraw = std::chrono::milliseconds(100);

// "0:05", "12:34", "3:02:01".
std::string duration_text(double seconds) {
  // Rounding before splitting carries into the next unit: 59.6 seconds becomes 60 and prints 1:00,
  // not 0:60.
  const long s = std::lround(seconds);
  char text[32];
  if (s >= 3600)
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  return text;
}

}  // namespace

bool stderr_is_terminal() { return ::isatty(STDERR_FILENO) == 1; }

std::string progress_line(const ProgressWords& words, std::size_t total, std::size_t ok, std::size_t bad,
                          std::size_t settled_before, double seconds) {
  assert(ok + bad <= total && settled_before <= ok + bad);
  std::string line = std::string(words.step) + ": " + std::to_string(ok) + " " + words.ok;
  if (words.bad) line += ", " + std::to_string(bad) + " " + words.bad;
  const std::size_t pending = total - ok - bad;
  line += ", " + std::to_string(pending) + " pending";
  // Only items settled in this step count towards the rate. With total 100, ok 50, bad 0,
  // settled_before 40 and 5 seconds, 10 items give 2.0/s, and the 50 pending give 0:25 left.
  const std::size_t here = ok + bad - settled_before;
  if (here == 0 || seconds <= 0) return line;
  const double rate = static_cast<double>(here) / seconds;
  char text[32];
  std::snprintf(text, sizeof text, rate < 10 ? "%.1f/s" : "%.0f/s", rate);
  line += std::string(", ") + text;
  if (pending > 0) line += ", " + duration_text(static_cast<double>(pending) / rate) + " left";
  return line;
}

Progress::Progress(io::Platform& platform, bool shown, ProgressWords words, std::size_t total, std::size_t ok_before)
    : platform_(platform), shown_(shown), words_(words), total_(total), before_(ok_before), ok_(ok_before) {
  if (shown_) draw();
}

Progress::~Progress() {
  if (shown_ && ever_drawn_) platform_.write_stderr("\r\x1b[K");
}

void Progress::tick() {
  if (shown_ && Clock::now() - drawn_ >= kRedraw) draw();
}

void Progress::draw() {
  const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
  std::string drawing = "\r";
  drawing += progress_line(words_, total_, ok_, bad_, before_, seconds);
  // Erases to the end of the line, since the new text may be shorter than the old.
  drawing += "\x1b[K";
  platform_.write_stderr(drawing);
  drawn_ = Clock::now();
  ever_drawn_ = true;
}

}  // namespace batch
