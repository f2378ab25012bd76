#pragma once
// The tasks of a submission in a file of their own, one number a line in lines of one
// width, so that an array element reads just its own slice: element E of a submission
// packed K to an element runs lines E*K+1 .. E*K+K, in turn.
#include <cstddef>
#include <filesystem>
#include <vector>

namespace batch {

namespace fs = std::filesystem;

// Writes the task numbers to `file`, atomically.
void write_task_list(const fs::path& file, const std::vector<std::size_t>& tasks);

// Element `element`'s slice of the list: up to `pack` task numbers (fewer for the last).
std::vector<std::size_t> element_tasks(const fs::path& file, std::size_t pack, std::size_t element);

// Runs task k of OUTDIR in this process (the Slurm array's single task); 0 when it is
// done, else its recorded exit status (a task another process is running counts as 0).
int run_one_task(const fs::path& outdir, std::size_t k);

// Runs each task of element `element`'s slice in turn; 0 when each is done, 1 otherwise.
int run_element(const fs::path& outdir, const fs::path& list, std::size_t pack, std::size_t element);

}  // namespace batch
