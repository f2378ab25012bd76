// A result line's block is the block of the run that wrote it, by the line's place in
// the result file: a site repeated in two table files shows each file's block, and the
// run is read once, however far into it the block is.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "io/platform.h"
#include "plot/path_parts.h"
#include "serve/site_blocks.h"
#include "support/program_run.h"
#include "tools/failure.h"

namespace {

const std::string kExamples = std::string(GST_SOURCE_DIR) + "/examples";

// The header a result line gives: its first two values.
std::pair<float, float> header_of(const std::string& line) {
  char* end = nullptr;
  const float AF = std::strtof(line.c_str(), &end);
  return {AF, std::strtof(end, nullptr)};
}

// The real platform, counting the files opened by their base names.
class CountingPlatform final : public io::Platform {
 public:
  int opens(const std::string& base) {
    const std::lock_guard<std::mutex> hold(mutex_);
    return opens_[base];
  }
  int open_existing(const std::string& path, io::Access access) override {
    {
      const std::lock_guard<std::mutex> hold(mutex_);
      ++opens_[plot::base_name(path)];
    }
    return real_.open_existing(path, access);
  }
  int create_new(const std::string& path, io::Access access) override { return real_.create_new(path, access); }
  bool exists(const std::string& path) override { return real_.exists(path); }
  bool is_directory(int handle) override { return real_.is_directory(handle); }
  std::string full_path(const std::string& path) override { return real_.full_path(path); }
  std::int64_t read(int handle, char* buf, std::size_t n) override { return real_.read(handle, buf, n); }
  int write(int handle, const char* buf, std::size_t n) override { return real_.write(handle, buf, n); }
  int seek(int handle, std::int64_t offset) override { return real_.seek(handle, offset); }
  int truncate(int handle, std::int64_t offset) override { return real_.truncate(handle, offset); }
  int close(int handle) override { return real_.close(handle); }
  int write_stdout(std::string_view bytes) override { return real_.write_stdout(bytes); }
  int write_stderr(std::string_view bytes) override { return real_.write_stderr(bytes); }
  int file_state(int handle, io::FileState& state) override { return real_.file_state(handle, state); }

 private:
  io::Platform& real_ = io::posix_platform();
  std::mutex mutex_;
  std::map<std::string, int> opens_;
};

// Every line of the examples' results, FANLIR's with a block it writes no line for:
// the block found for line k writes line k, byte for byte.
TEST(SiteBlocks, EveryLineFindsTheBlockThatWroteIt) {
  const struct {
    const char* control;
    const char* result;
  } cases[] = {{"DREVOK.DAT", "LEVELS.RES"}, {"FANLIR.DAT", "PERIODS.PER"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control);
    const plot::serve::SiteBlocks blocks(io::posix_platform(), kExamples + "/data/" + c.control, std::nullopt);
    const auto lines = testing_support::file_lines(kExamples + "/expected/" + c.result);
    ASSERT_FALSE(lines.empty());
    for (std::size_t k = 1; k <= lines.size(); ++k) {
      const auto [AF, AL] = header_of(lines[k - 1]);
      EXPECT_EQ(blocks.find(static_cast<long>(k), AF, AL, std::nullopt).record, lines[k - 1]) << "line " << k;
    }
  }
}

// One site in two table files: the second line is the second file's block, though the
// first file's has the same header, read as the run reads it (its GMIN and DI carried
// over from the first file). A line of another header, or past the run's lines, is
// refused; so is a line after the run stopped on a missing file, with its failure.
TEST(SiteBlocks, RepeatedSiteFoundByItsLinesPlace) {
  auto table = [](const char* line2, const char* rows) {
    return std::string("TITLE\r\n") + line2 + "\r\n CLASS NONC CUMG\r\n  46.25  10.75\r\n" + rows;
  };
  testing_support::TempDir dir;
  dir.write("DREVOK.DAT", "OUT\r\n100.0 20.0\r\nFIRST\r\nSECOND\r\n");
  dir.write("FIRST.GST", table("   3.0   0.5", "  3.25   170.0   250.0  1.7000  2.5000  0.3979\r\n  3.75    80.0    80.0  0.8000  0.8000 -0.0969\r\n"));
  dir.write("SECOND.GST", table(" /", "  3.25    90.0   120.0  0.9000  1.2000  0.0792\r\n  3.75    20.0    30.0  0.2000  0.3000 -0.5229\r\n"
                                "  4.25    10.0    10.0  0.1000  0.1000 -1.0000\r\n"));
  const testing_support::RunResult run = testing_support::run_program(testing_support::drevok_exe(), dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  const auto written = testing_support::file_lines((dir.path() / "OUT.RES").string());
  ASSERT_EQ(written.size(), 2u);
  ASSERT_NE(written[0], written[1]) << "the fixture's two blocks must write different lines";
  ASSERT_EQ(header_of(written[0]), header_of(written[1]));

  const plot::serve::SiteBlocks blocks(io::posix_platform(), (dir.path() / "DREVOK.DAT").string(), std::nullopt);
  for (std::size_t k = 1; k <= 2; ++k) {
    const plot::serve::SiteBlock b = blocks.find(static_cast<long>(k), 46.25f, 10.75f, std::nullopt);
    EXPECT_EQ(plot::base_name(b.table), k == 1 ? "FIRST.GST" : "SECOND.GST");
    EXPECT_EQ(b.block.number, 1);
    EXPECT_EQ(b.record, written[k - 1]);
    EXPECT_TRUE(b.block.followed);
    EXPECT_EQ(b.block.carried, (k == 1 ? std::vector<std::string>{} : std::vector<std::string>{"GMIN", "DI"}));
    EXPECT_EQ(plot::base_name(b.block.carried_from), k == 1 ? "" : "FIRST.GST");
  }
  auto failure = [&](long line, float AF) -> std::string {
    try {
      blocks.find(line, AF, 10.75f, std::nullopt);
    } catch (const tools::Failure& f) {
      return f.what;
    }
    return "no failure";
  };
  EXPECT_NE(failure(2, 46.5f).find("not of this run"), std::string::npos) << failure(2, 46.5f);
  EXPECT_EQ(failure(3, 46.25f), "the run writes 2 lines, not 3");

  dir.write("DREVOK.DAT", "OUT\r\n100.0 20.0\r\nFIRST\r\nMISSING\r\nSECOND\r\n");
  const plot::serve::SiteBlocks cut(io::posix_platform(), (dir.path() / "DREVOK.DAT").string(), std::nullopt);
  EXPECT_EQ(cut.find(1, 46.25f, 10.75f, std::nullopt).record, written[0]);
  try {
    cut.find(2, 46.25f, 10.75f, std::nullopt);
    ADD_FAILURE() << "line 2 found after the run stopped";
  } catch (const tools::Failure& f) {
    EXPECT_EQ(plot::base_name(f.file), "MISSING.GST") << tools::failure_text(f);
  }
}

// The run is read once, at the first line asked for: later lines read only their own
// table file, the last file's as few times as the first's.
TEST(SiteBlocks, RunReadOnceAndEachLineFromItsOwnFile) {
  CountingPlatform counting;
  const plot::serve::SiteBlocks blocks(counting, kExamples + "/data/DREVOK.DAT", std::nullopt);
  const auto lines = testing_support::file_lines(kExamples + "/expected/LEVELS.RES");
  ASSERT_EQ(lines.size(), 9u);  // three blocks in each of NORTH, COAST, HIGHLAND
  auto ask = [&](long k) {
    const auto [AF, AL] = header_of(lines[static_cast<std::size_t>(k - 1)]);
    return blocks.find(k, AF, AL, 50.0f).record;
  };
  ask(9);
  const int north = counting.opens("NORTH.GST"), coast = counting.opens("COAST.GST"), highland = counting.opens("HIGHLAND.GST");
  ASSERT_GT(north, 0);  // the run was read, from its first file
  ask(8);
  EXPECT_EQ(counting.opens("NORTH.GST"), north) << "the run was read again";
  EXPECT_EQ(counting.opens("COAST.GST"), coast);
  const int last = counting.opens("HIGHLAND.GST") - highland;
  ask(1);
  EXPECT_EQ(counting.opens("NORTH.GST") - north, last) << "the first file's line costs what the last file's does";
  EXPECT_EQ(counting.opens("COAST.GST"), coast);
  EXPECT_GT(last, 0);
}

// Clicks from several workers at once, before the run was read: it is read once, and
// each gets its own line's block.
TEST(SiteBlocks, FirstClicksAtOnceReadTheRunOnce) {
  CountingPlatform counting;
  const plot::serve::SiteBlocks blocks(counting, kExamples + "/data/DREVOK.DAT", std::nullopt);
  const auto lines = testing_support::file_lines(kExamples + "/expected/LEVELS.RES");
  std::vector<std::string> records(lines.size());
  std::vector<std::thread> workers;
  for (std::size_t k = 1; k <= lines.size(); ++k)
    workers.emplace_back([&, k] {
      const auto [AF, AL] = header_of(lines[k - 1]);
      records[k - 1] = blocks.find(static_cast<long>(k), AF, AL, std::nullopt).record;
    });
  for (std::thread& w : workers) w.join();
  EXPECT_EQ(records, lines);
  // The run's read opens COAST once; each of its three lines opens it for itself alone.
  CountingPlatform single;
  const plot::serve::SiteBlocks one(single, kExamples + "/data/DREVOK.DAT", std::nullopt);
  auto ask = [&](long k) {
    const auto [AF, AL] = header_of(lines[static_cast<std::size_t>(k - 1)]);
    one.find(k, AF, AL, std::nullopt);
  };
  ask(4);
  const int run_and_one = single.opens("COAST.GST");
  ask(5);
  const int per_line = single.opens("COAST.GST") - run_and_one;
  EXPECT_EQ(counting.opens("COAST.GST"), run_and_one - per_line + 3 * per_line);
}

}  // namespace
