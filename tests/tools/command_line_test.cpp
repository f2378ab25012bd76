// The command-line convention of the tools: options before, between and after the
// operands, values after "=" or as the next argument, "--" ending the options, help and
// version anywhere before it, and each mistake as one line naming what was expected.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tools/command_line.h"
#include "tools/failure.h"

namespace {

// A tool with two subcommands: "draw" (-j N, --title T, --at X Y, --swap, -l L..., two
// operands) and "list" (one operand and any number more).
struct Parsed {
  std::string outcome;  // "help", "version", "run draw", or the failure's text
  std::vector<std::string> operands, lists;
  std::optional<std::string> jobs, title;
  std::optional<std::vector<std::string>> at;
  bool swap = false;
};

Parsed parse(const std::vector<std::string>& args) {
  Parsed p;
  tools::CommandLine cl("tool", "subcommand");
  cl.add("draw")
      .option("-j", p.jobs)
      .option("--title", p.title)
      .option("--at", 2, p.at)
      .flag("--swap", p.swap)
      .each("-l", p.lists)
      .operands({"the input", "the output"}, p.operands);
  cl.add("list").operands({"the directory"}, p.operands, true);
  try {
    std::string chosen;
    switch (cl.parse(args, chosen)) {
      case tools::Request::help: p.outcome = "help"; break;
      case tools::Request::version: p.outcome = "version"; break;
      case tools::Request::run: p.outcome = "run " + chosen; break;
    }
  } catch (const tools::Failure& f) {
    p.outcome = tools::failure_text(f);
  }
  return p;
}

using Strings = std::vector<std::string>;

TEST(CommandLine, OptionsGoAnywhereWithTheirValuesEitherWay) {
  struct Case {
    Strings args;
    Strings operands;
    std::optional<std::string> jobs, title;
    bool swap;
  };
  const Case cases[] = {
      {{"draw", "--swap", "a", "b"}, {"a", "b"}, {}, {}, true},
      {{"draw", "a", "--title=X Y", "b"}, {"a", "b"}, {}, "X Y", false},
      {{"draw", "a", "b", "--title", "X"}, {"a", "b"}, {}, "X", false},
      {{"draw", "-j4", "a", "b"}, {"a", "b"}, "4", {}, false},
      {{"draw", "a", "-j", "4", "b"}, {"a", "b"}, "4", {}, false},
      {{"draw", "--title", "--swap", "a", "b"}, {"a", "b"}, {}, "--swap", false},  // a value, whatever it looks like
      {{"draw", "--title=1", "a", "--title=2", "b"}, {"a", "b"}, {}, "2", false},  // the last counts
      {{"draw", "a", "--", "--swap"}, {"a", "--swap"}, {}, {}, false},
      {{"draw", "--", "-j4", "--help"}, {"-j4", "--help"}, {}, {}, false},
      {{"draw", "-", "b"}, {"-", "b"}, {}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const Parsed p = parse(c.args);
    EXPECT_EQ(p.outcome, "run draw");
    EXPECT_EQ(p.operands, c.operands);
    EXPECT_EQ(p.jobs, c.jobs);
    EXPECT_EQ(p.title, c.title);
    EXPECT_EQ(p.swap, c.swap);
  }
}

TEST(CommandLine, OptionsOfSeveralValues) {
  Parsed p = parse({"draw", "--at", "-1.5", "2", "a", "b", "--at", "3", "4"});
  EXPECT_EQ(p.outcome, "run draw");
  EXPECT_EQ(p.at, (Strings{"3", "4"}));
  EXPECT_EQ(p.operands, (Strings{"a", "b"}));
  p = parse({"draw", "-l", "x", "a", "-l", "y", "b", "-lz"});
  EXPECT_EQ(p.lists, (Strings{"x", "y", "z"}));
  p = parse({"list", "d", "e", "f"});
  EXPECT_EQ(p.outcome, "run list");
  EXPECT_EQ(p.operands, (Strings{"d", "e", "f"}));
}

TEST(CommandLine, HelpAndVersionAnywhereBeforeTheEndOfOptions) {
  struct Case {
    Strings args;
    std::string outcome;
  };
  const Case cases[] = {
      {{"--help"}, "help"},
      {{"-h"}, "help"},
      {{"draw", "--help"}, "help"},
      {{"draw", "a", "--bogus", "-h"}, "help"},
      {{"--version"}, "version"},
      {{"list", "--version", "--help"}, "help"},
      {{"list", "d", "--version"}, "version"},
      {{"list", "--", "--help"}, "run list"},
  };
  for (const Case& c : cases) EXPECT_EQ(parse(c.args).outcome, c.outcome) << testing::PrintToString(c.args);
}

TEST(CommandLine, MistakesAreNamedWithTheWayToHelp) {
  struct Case {
    Strings args;
    std::string failure;
  };
  const Case cases[] = {
      {{}, "missing subcommand (draw or list); see tool --help"},
      {{"paint"}, "unknown subcommand 'paint'; expected draw or list"},
      {{"draw", "a", "--bogus", "b"}, "unknown option '--bogus'; see tool --help"},
      {{"draw", "a", "b", "-x"}, "unknown option '-x'; see tool --help"},
      {{"list", "--swap", "d"}, "unknown option '--swap'; see tool --help"},  // another subcommand's
      {{"draw", "a", "b", "-j"}, "-j needs a value; see tool --help"},
      {{"draw", "a", "b", "--title"}, "--title needs a value; see tool --help"},
      {{"draw", "a", "b", "--at", "1"}, "--at needs 2 values; see tool --help"},
      {{"draw", "--at", "1", "--swap", "a", "b"}, "--at needs 2 values; see tool --help"},
      {{"draw", "a"}, "missing the output; see tool --help"},
      {{"draw"}, "missing the input; see tool --help"},
      {{"draw", "a", "b", "c"}, "unexpected operand 'c'; see tool --help"},
      {{"draw", "a", "b", "--", "c"}, "unexpected operand 'c'; see tool --help"},
      {{"list"}, "missing the directory; see tool --help"},
  };
  for (const Case& c : cases) EXPECT_EQ(parse(c.args).outcome, c.failure) << testing::PrintToString(c.args);
}

}  // namespace
