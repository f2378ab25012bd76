// Line-tracked runs in several threads at once, beside plain reading through the
// thread's platform: each run counts its own file's lines, and nothing one thread does
// reaches the files of another (a run's tracking platform is handed to its runtime, not
// installed where other threads would read through it).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "io/platform.h"
#include "support/program_run.h"
#include "tools/line_tracked_run.h"

namespace {

using testing_support::TempDir;

constexpr int kUnit = 7;

// A file of n lines "k".
std::string numbered(int n) {
  std::string s;
  for (int k = 1; k <= n; ++k) s += std::to_string(k) + "\n";
  return s;
}

// Reads every record of the file on the unit; the number of records.
int read_records(io::Runtime& rt, const std::string& path) {
  rt.units.open(kUnit, path, io::OpenRule::existing);
  int records = 0;
  std::string_view data;
  while (rt.units.at(kUnit).next_record(data)) ++records;
  return records;
}

TEST(LineTrackedRunThreads, RunsAtOnceEachCountTheirOwnLines) {
  constexpr int kThreads = 8, kRounds = 40;
  TempDir dir;
  std::vector<std::string> paths;
  for (int t = 0; t < kThreads; ++t) {
    std::string name = "T";  // built by append, which GCC 12 at -O3 does not flag
    name.append(std::to_string(t)).append(".GST");
    dir.write(name, numbered(100 + 37 * t));
    paths.push_back((dir.path() / name).string());
  }
  // One more thread reads a file at an offset through its own platform meanwhile, as
  // the server reads a result line: a tracking platform installed for everyone would
  // refuse the seek.
  dir.write("PLAIN.RES", numbered(1000));
  const std::string plain = (dir.path() / "PLAIN.RES").string();
  std::atomic<bool> running{true};
  std::atomic<int> plain_failures{0};
  std::thread reader([&] {
    while (running) {
      io::Platform& p = io::platform();
      const int h = p.open_existing(plain, io::Access::read_only);
      char buf[4];
      if (h < 0 || p.seek(h, 8) != 0 || p.read(h, buf, 4) != 4 || std::string(buf, 4) != "5\n6\n") ++plain_failures;
      if (h >= 0) p.close(h);
    }
  });
  std::vector<std::string> wrong(kThreads);
  std::vector<std::thread> runs;
  for (int t = 0; t < kThreads; ++t)
    runs.emplace_back([&, t] {
      for (int r = 0; r < kRounds; ++r) {
        int records = 0;
        const long last = tools::run_line_tracked(io::platform(), paths[t], "threads-scratch", [&](io::Runtime& rt, const tools::LineTrackingPlatform&) {
          records = read_records(rt, paths[t]);
        });
        if (records != 100 + 37 * t || last != 100 + 37 * t)
          wrong[t] = std::to_string(records) + " records, last line " + std::to_string(last);
      }
    });
  for (std::thread& th : runs) th.join();
  running = false;
  reader.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], "") << "thread " << t;
  EXPECT_EQ(plain_failures, 0);
}

}  // namespace
