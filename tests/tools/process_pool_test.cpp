// Jobs in forked children, N at a time: each job's answer reaches the parent, a child
// that fails answers nothing, and the parent can stop further jobs from starting.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include "tools/process_pool.h"

namespace {

TEST(ProcessPool, EveryJobAnswersOrEndsAbnormally) {
  std::map<std::size_t, std::optional<std::string>> answers;
  const std::size_t started = tools::run_pool(
      6, 3,
      [](std::size_t i) -> std::string {
        if (i == 2) throw std::runtime_error("job 2 fails");
        return i == 4 ? std::string(tools::kMaxAnswer + 10, 'x') : "job " + std::to_string(i);
      },
      [&](std::size_t i, const std::optional<std::string>& answer) {
        answers[i] = answer;
        return true;
      });
  EXPECT_EQ(started, 6u);
  const std::map<std::size_t, std::optional<std::string>> expected = {
      {0, "job 0"}, {1, "job 1"}, {2, std::nullopt}, {3, "job 3"}, {4, std::string(tools::kMaxAnswer, 'x')}, {5, "job 5"}};
  EXPECT_EQ(answers, expected);
}

TEST(ProcessPool, OneAtATimeInOrderAndStoppedOnRequest) {
  std::string order;
  tools::run_pool(
      4, 1, [](std::size_t i) { return std::to_string(i); },
      [&](std::size_t, const std::optional<std::string>& answer) {
        order += answer.value_or("?");
        return true;
      });
  EXPECT_EQ(order, "0123");
  // Told to stop at the first end, the pool starts nothing after the two running.
  std::size_t ends = 0;
  const std::size_t started =
      tools::run_pool(10, 2, [](std::size_t) { return std::string(); }, [&](std::size_t, const auto&) { return ++ends > 1; });
  EXPECT_EQ(started, 2u);
  EXPECT_EQ(ends, 2u);
}

}  // namespace

namespace {

namespace fs = std::filesystem;

// A script in a fresh directory: its path.
fs::path script(const std::string& name, const std::string& body) {
  const fs::path dir = fs::path(::testing::TempDir()) / ("programs-" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path exe = dir / "prog";
  std::ofstream(exe) << "#!/bin/sh\n" << body;
  fs::permissions(exe, fs::perms::owner_all);
  return exe;
}

TEST(ProgramPool, EachEndHeardWithItsStatusAndStandardError) {
  // What a program leaves running in its group goes with it: else its standard error
  // would stay open and the pool would wait for the sleep.
  struct Case {
    std::string body;
    int status, signal;
    std::string err, out;
  };
  const std::vector<Case> cases = {
      {"echo out; echo err >&2; exit 3\n", 3, 0, "err\n", "out\n"},
      {"echo left >&2; sleep 600 & exit 0\n", 0, 0, "left\n", ""},
      {"kill -9 $$\n", 137, 9, "", ""},
  };
  std::vector<fs::path> exes;
  for (std::size_t i = 0; i < cases.size(); ++i) exes.push_back(script("case" + std::to_string(i), cases[i].body));
  std::map<std::size_t, tools::Ended> ends;
  const auto began = std::chrono::steady_clock::now();
  const std::size_t started = tools::run_programs(
      cases.size() + 1, 2,
      [&](std::size_t i) -> tools::ProgramStart {
        if (i == cases.size()) return {std::nullopt, true};  // a job that needs no program
        return {tools::ProgramRun{exes[i].parent_path(), exes[i], "prog", exes[i].parent_path() / "stdout"}, true};
      },
      [&](std::size_t i, tools::Ended e) {
        ends[i] = std::move(e);
        return true;
      });
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(60));
  EXPECT_EQ(started, cases.size() + 1);
  ASSERT_EQ(ends.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(ends[i].exit_status, cases[i].status) << i;
    EXPECT_EQ(ends[i].signal, cases[i].signal) << i;
    EXPECT_EQ(ends[i].err, cases[i].err) << i;
    std::ifstream out(exes[i].parent_path() / "stdout");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(out), {}), cases[i].out) << i;
  }
}

TEST(ProgramPool, AProgramThatCannotRunSaysWhy) {
  const fs::path dir = script("missing", "").parent_path();
  const tools::Ended e = tools::run_in_directory(dir, dir / "absent", "absent", dir / "stdout");
  EXPECT_EQ(e.exit_status, 127);
  EXPECT_EQ(e.err, "cannot run " + (dir / "absent").string() + ": No such file or directory\n");
}

}  // namespace
