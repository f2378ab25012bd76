#pragma once
// Jobs run in forked children, a given number at a time, each tied to this process (it
// dies when this process dies). A child works on one job and sends a short answer back
// through a pipe; the parent hears of each job as its child ends, and can stop starting
// new ones.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "tools/process.h"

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

// Programs run by this process itself, without a child of its own for each: before job i
// starts, `start` does the job's own work here and gives the program to run, or nullopt
// when the job needs none; `go_on` false starts no job after it.
struct ProgramStart {
  std::optional<ProgramRun> run;
  bool go_on = true;
};
using ProgramBegin = std::function<ProgramStart(std::size_t i)>;
// As job i's program ends: how it ended. Returns false to start no further job. Not
// called for a program that `stop` killed.
using ProgramEnd = std::function<bool(std::size_t i, Ended ended)>;

// Runs the programs of jobs 0..count-1, at most `width` (>= 1) at a time, through one
// GroupGuard: each in a process group of its own, killed as a whole when the program
// ends, when `stop` says true (asked as run_pool asks it) and when this process ends in
// any way. Returns the number of jobs started. Programs started here share no memory
// with this process: nothing is forked but the guard.
std::size_t run_programs(std::size_t count, unsigned width, const ProgramBegin& begin, const ProgramEnd& end,
                         const PoolStop& stop = {});

// Runs one program as run_programs does, and waits for it (SIGINT and SIGTERM keep
// their effect: they end this process, and the guard then kills the program's group).
Ended run_in_directory(const fs::path& dir, const fs::path& exe, const std::string& argv0, const fs::path& out);

}  // namespace tools
