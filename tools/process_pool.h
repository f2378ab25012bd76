#pragma once
// Jobs run in forked children, a given number at a time, each tied to this process (it
// dies when this process dies). A child works on one job and sends a short answer back
// through a pipe; the parent hears of each job as its child ends, and can stop starting
// new ones.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace tools {

// The longest answer a child sends; longer answers are cut. Far below a pipe's capacity,
// so a child never waits for its parent to read.
inline constexpr std::size_t kMaxAnswer = 16384;

// A child's work on job i: its answer.
using PoolWork = std::function<std::string(std::size_t i)>;
// In the parent, as job i ends: its answer, or nullopt when the child ended abnormally
// (killed, or exited without answering). Returns false to start no further job.
using PoolDone = std::function<bool(std::size_t i, const std::optional<std::string>& answer)>;

// Runs jobs 0..count-1, at most `width` (>= 1) at a time, and waits for every child it
// started; returns the number of jobs started. `stop`, when given, is asked before each
// wait and whenever SIGINT or SIGTERM arrives (the caller's handlers set what it reads):
// once it says true, no further job starts and the running children are killed.
using PoolStop = std::function<bool()>;
std::size_t run_pool(std::size_t count, unsigned width, const PoolWork& work, const PoolDone& done,
                     const PoolStop& stop = {});

}  // namespace tools
