#pragma once
// The threads a file's pieces are read on: started when first needed and kept for the
// next file, so that reading many files starts no thread for each (a thread started and
// ended leaves memory behind under the sanitizers, and costs its start every time).
#include <cstddef>
#include <functional>

namespace results {

// Runs task(k) once for each k in [0, n), on the calling thread and on up to n - 1 kept
// threads (at most kMostReadingThreads of them in the process, shared by concurrent
// calls), and returns when every run has ended. Which thread runs which k is not fixed.
// The task must not throw. In a child process made by fork the threads are started anew.
inline constexpr std::size_t kMostReadingThreads = 7;
void run_on_reading_threads(std::size_t n, const std::function<void(std::size_t)>& task);

}  // namespace results
