// A task's own entry, read through the task index, is the manifest's; an index that
// does not fit the manifest is not trusted.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "batch/manifest.h"
#include "batch/task_index.h"
#include "tools/failure.h"

namespace {

namespace fs = std::filesystem;

// Writes a manifest with awkward control names into an emptied directory, then reads single tasks
// back by number and compares them with the manifest in memory. Two tests overwrite or delete a
// written file between those steps, so manifest and index no longer agree. Each test needs its own
// directory name, because the directory is wiped first.
fs::path fresh_dir(const std::string& name) {
  const fs::path dir = fs::path(::testing::TempDir()) / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// The tab, newline and backslash would upset a line-based format that left them raw, and the
// 3004-character name makes entry lengths very uneven.
batch::Manifest odd_manifest() {
  batch::Manifest m{"drevok", "/data/gst", "/usr/bin/drevok", {}};
  const std::string names[] = {"a.DAT", "tab\there.DAT", "new\nline.DAT", std::string(3000, 'x') + ".DAT", "back\\slash"};
  for (const std::string& n : names) m.controls.push_back({n, "/work/" + n});
  return m;
}

TEST(TaskIndex, EveryEntryIsTheManifests) {
  const fs::path dir = fresh_dir("index-entries");
  const batch::Manifest m = odd_manifest();
  batch::write_manifest(dir, m);
  ASSERT_TRUE(batch::has_task_index(dir, m));
  for (std::size_t k = 1; k <= m.controls.size(); ++k) {
    // Task numbers start at 1, so task k is controls[k - 1].
    const batch::TaskEntry t = batch::load_task_entry(dir, k);
    EXPECT_EQ(t.control, m.controls[k - 1]) << k;
    EXPECT_EQ(t.count, m.controls.size());
    EXPECT_EQ(t.header.executable, m.executable);
    EXPECT_TRUE(t.header.controls.empty());
  }
  // With five controls, 0 and 6 lie just outside the valid range.
  EXPECT_THROW(batch::load_task_entry(dir, 0), tools::Failure);
  EXPECT_THROW(batch::load_task_entry(dir, m.controls.size() + 1), tools::Failure);
}

TEST(TaskIndex, AChangedHeaderLeavesTheIndexRight) {
  const fs::path dir = fresh_dir("index-header");
  batch::Manifest m = odd_manifest();
  batch::write_manifest(dir, m);
  m.executable = "/opt/a/much/longer/path/to/drevok";
  // Only the manifest: the index of the first prepare stays.
  std::ofstream(dir / batch::kManifestName, std::ios::binary) << batch::manifest_text(m);
  // Task 4 is the 3004-character name.
  EXPECT_EQ(batch::load_task_entry(dir, 4).control, m.controls[3]);
  EXPECT_EQ(batch::load_task_entry(dir, 4).header.executable, m.executable);
}

TEST(TaskIndex, AnIndexThatDoesNotFitFallsBackToTheManifest) {
  const fs::path dir = fresh_dir("index-damaged");
  const batch::Manifest m = odd_manifest();
  batch::write_manifest(dir, m);
  // Offsets that point into the middle of entries.
  std::ofstream(dir / batch::kTaskIndexName, std::ios::binary) << "000000000003\n000000000007\n000000000009\n"
                                                                  "000000000011\n000000000013\n";
  // Five false offsets for five controls: counting lines alone would not reveal the mismatch.
  for (std::size_t k = 1; k <= m.controls.size(); ++k) EXPECT_EQ(batch::load_task_entry(dir, k).control, m.controls[k - 1]);
  fs::remove(dir / batch::kTaskIndexName);
  EXPECT_FALSE(batch::has_task_index(dir, m));
  // Loading still works from the manifest alone.
  EXPECT_EQ(batch::load_task_entry(dir, 2).control, m.controls[1]);
}

}  // namespace
