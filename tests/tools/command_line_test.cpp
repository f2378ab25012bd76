// The command-line convention of the tools: options before, between and after the
// operands, values after "=" or as the next argument, "--" ending the options, help and
// version anywhere before it, each mistake as one line naming what was expected and the
// way to the help, and one table that drives both the dispatch and the usage text.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "tools/command_line.h"
#include "tools/failure.h"

namespace {

enum class Style { automatic, cells, points };

// A tool with three subcommands: "draw" (-j N, --title T, --at X Y, --swap, -l L...,
// --style auto|cells|points, two operands), "pick" (--block N or --near X Y, exactly
// one) and "list" (one operand and any number more). Each action notes its name.
struct Parsed {
  std::string outcome;  // "help", "version", "run draw", or the failure's text
  std::string ran;      // the subcommand whose action ran
  std::vector<std::string> operands, lists;
  std::optional<std::string> jobs, title, block;
  std::optional<std::vector<std::string>> at, near;
  std::optional<Style> style;
  bool swap = false;
};

tools::CommandLine table(Parsed& p) {
  tools::CommandLine cl("tool", "Draws and lists things.", "Exit status: 0, or 2 for bad input.");
  cl.add("draw", "draws the input into the output", [&p] { p.ran = "draw"; return 3; })
      .option("-j", "JOBS", p.jobs)
      .option("--title", "TEXT", p.title)
      .option("--at", {"X", "Y"}, p.at)
      .flag("--swap", p.swap)
      .each("-l", "LIST", p.lists)
      .choice("--style",
              std::vector<std::pair<std::string, Style>>{
                  {"auto", Style::automatic}, {"cells", Style::cells}, {"points", Style::points}},
              p.style)
      .operands({"INPUT", "OUTPUT"}, p.operands);
  cl.add("pick", "picks a block", [&p] { p.ran = "pick"; return 0; })
      .option("--block", "N", p.block)
      .option("--near", {"X", "Y"}, p.near)
      .one_of({"--block", "--near"}, true)
      .operands({"INPUT"}, p.operands);
  cl.add("list", "lists the directories", [&p] { p.ran = "list"; return 0; }).operands({"DIR"}, p.operands, "DIR");
  return cl;
}

Parsed parse(const std::vector<std::string>& args) {
  Parsed p;
  tools::CommandLine cl = table(p);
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
      {{"draw", "a", "-j=4", "b"}, {"a", "b"}, "4", {}, false},  // a short option's "=" as a long one's
      {{"draw", "-j==4", "a", "b"}, {"a", "b"}, "=4", {}, false},
      {{"draw", "a", "-j", "=4", "b"}, {"a", "b"}, "=4", {}, false},  // a value of its own is kept whole
      {{"draw", "--title==", "a", "b"}, {"a", "b"}, {}, "=", false},
      {{"draw", "--title", "--swap", "a", "b"}, {"a", "b"}, {}, "--swap", false},  // a value, whatever it looks like
      {{"draw", "--title=1", "a", "--title=2", "b"}, {"a", "b"}, {}, "2", false},  // the last counts
      {{"draw", "a", "--", "--swap"}, {"a", "--swap"}, {}, {}, false},
      {{"draw", "--", "-j4", "--help"}, {"-j4", "--help"}, {}, {}, false},
      {{"draw", "a", "--", "-j=4"}, {"a", "-j=4"}, {}, {}, false},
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

TEST(CommandLine, OptionsOfSeveralValuesChoicesAndAlternatives) {
  Parsed p = parse({"draw", "--at", "-1.5", "2", "a", "b", "--at", "3", "4"});
  EXPECT_EQ(p.outcome, "run draw");
  EXPECT_EQ(p.at, (Strings{"3", "4"}));
  EXPECT_EQ(p.operands, (Strings{"a", "b"}));
  p = parse({"draw", "-l", "x", "a", "-l", "y", "b", "-lz", "-l=w"});
  EXPECT_EQ(p.lists, (Strings{"x", "y", "z", "w"}));
  p = parse({"list", "d", "e", "f"});
  EXPECT_EQ(p.outcome, "run list");
  EXPECT_EQ(p.operands, (Strings{"d", "e", "f"}));

  EXPECT_EQ(parse({"draw", "a", "b"}).style, std::nullopt);
  for (const auto& [word, style] : {std::pair{"auto", Style::automatic}, {"cells", Style::cells}, {"points", Style::points}}) {
    EXPECT_EQ(parse({"draw", "a", "b", "--style", word}).style, style) << word;
    EXPECT_EQ(parse({"draw", std::string("--style=") + word, "a", "b"}).style, style) << word;
  }
  p = parse({"pick", "--near", "1", "2", "f"});
  EXPECT_EQ(p.outcome, "run pick");
  EXPECT_EQ(p.near, (Strings{"1", "2"}));
  EXPECT_EQ(parse({"pick", "f", "--block", "3"}).block, "3");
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
      {{"paint", "--help"}, "help"},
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
      {{}, "missing subcommand; expected draw, pick or list; see tool --help"},
      {{"paint"}, "unknown subcommand 'paint'; expected draw, pick or list; see tool --help"},
      {{"draw", "a", "--bogus", "b"}, "unknown option '--bogus'; see tool --help"},
      {{"draw", "a", "b", "-x"}, "unknown option '-x'; see tool --help"},
      {{"list", "--swap", "d"}, "unknown option '--swap'; see tool --help"},  // another subcommand's
      {{"draw", "a", "b", "-j"}, "-j needs a value; see tool --help"},
      {{"draw", "a", "b", "-j="}, "-j needs a value; see tool --help"},
      {{"draw", "a", "b", "--title"}, "--title needs a value; see tool --help"},
      {{"draw", "a", "b", "--at", "1"}, "--at needs 2 values; see tool --help"},
      {{"draw", "--at", "1", "--swap", "a", "b"}, "--at needs 2 values; see tool --help"},
      {{"draw", "a", "b", "--style", "dots"}, "--style takes auto, cells or points, not 'dots'; see tool --help"},
      {{"draw", "a", "b", "--style="}, "--style needs a value; see tool --help"},
      {{"draw", "a"}, "missing OUTPUT; see tool --help"},
      {{"draw"}, "missing INPUT; see tool --help"},
      {{"draw", "a", "b", "c"}, "unexpected operand 'c'; see tool --help"},
      {{"draw", "a", "b", "--", "c"}, "unexpected operand 'c'; see tool --help"},
      {{"list"}, "missing DIR; see tool --help"},
      {{"pick", "f"}, "pick needs --block N or --near X Y; see tool --help"},
      {{"pick", "f", "--block", "1", "--near", "1", "2"}, "pick takes only one of --block and --near; see tool --help"},
  };
  for (const Case& c : cases) EXPECT_EQ(parse(c.args).outcome, c.failure) << testing::PrintToString(c.args);
}

// The action of the subcommand chosen runs, and its status is the tool's.
TEST(CommandLine, TheTableDispatches) {
  for (const auto& [args, ran, status] : {std::tuple{Strings{"draw", "a", "b"}, "draw", 3},
                                          {Strings{"pick", "--block", "2", "f"}, "pick", 0},
                                          {Strings{"list", "d"}, "list", 0}}) {
    Parsed p;
    EXPECT_EQ(table(p).run(args), status);
    EXPECT_EQ(p.ran, ran);
  }
  Parsed p;
  EXPECT_THROW(table(p).run({"pick", "f"}), tools::Failure);
  EXPECT_EQ(p.ran, "");
}

// The usage text is written from the table: every subcommand with its options (the
// words of a choice, a choice of options, the ones that collect) and operands, wrapped
// to 80 columns, then what each does, the notes and the convention.
TEST(CommandLine, TheTableWritesTheUsage) {
  Parsed p;
  const std::string usage = table(p).usage();
  const std::string expected =
      "Usage: tool draw [-j JOBS] [--title TEXT] [--at X Y] [--swap] [-l LIST]...\n"
      "                [--style auto|cells|points] INPUT OUTPUT\n"
      "       tool pick (--block N | --near X Y) INPUT\n"
      "       tool list DIR [DIR...]\n"
      "       tool --help | --version\n"
      "\n"
      "Draws and lists things.\n"
      "\n"
      "Subcommands:\n"
      "  draw  draws the input into the output\n"
      "  pick  picks a block\n"
      "  list  lists the directories\n"
      "\n"
      "Exit status: 0, or 2 for bad input.\n"
      "\n"
      "Options may come before, between and after the operands, with their values as\n"
      "the next argument or after \"=\" (-j 4, -j4, -j=4; --time 1:00, --time=1:00); an\n"
      "option given again replaces its value, unless it takes many (shown \"...\"). The\n"
      "argument -- ends the options. -h or --help prints this help and --version the\n"
      "version, also after a subcommand; both exit with 1 when standard output cannot\n"
      "be written.\n";
  EXPECT_EQ(usage, expected);
}

}  // namespace
