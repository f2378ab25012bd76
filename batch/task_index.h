#pragma once
// A task finds its own control file without reading the whole manifest (740 kB for
// 10 000 control files): the task index holds, for each control file in order, where
// its entry starts in the manifest, counted from the first entry, in lines of one
// width. Entries never change once prepared (only the header may), so the index stays
// right for the directory's life.
#include <cstddef>
#include <filesystem>

#include "batch/manifest.h"

namespace batch {

namespace fs = std::filesystem;

inline constexpr const char* kTaskIndexName = "gst-batch.tasks";

// Writes OUTDIR's task index for the manifest, atomically.
void write_task_index(const fs::path& outdir, const Manifest& m);
// Whether OUTDIR has a task index for as many control files as the manifest.
bool has_task_index(const fs::path& outdir, const Manifest& m);

// Task k's part of OUTDIR's manifest: the header, its control file and the number of
// tasks. Read through the index; from the whole manifest when there is no index or it
// does not fit the manifest. Fails for a k out of range.
struct TaskEntry {
  Manifest header;  // without control files
  Control control;
  std::size_t count = 0;
};
TaskEntry load_task_entry(const fs::path& outdir, std::size_t k);

}  // namespace batch
