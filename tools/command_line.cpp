/*
 * Turns one set of declarations into both a parser and a usage text. Declaring an option registers
 * it with CLI11 and records in Parser how many values it takes and how it is shown; results go
 * straight into the caller's variables, which must outlive the parse. CommandLine::parse answers
 * help and version first, picks the subcommand by the first argument, gives CLI11 what stands
 * before "--", then checks operands and choices, after which run calls the action. Options must be
 * declared before a one_of that names them, and operands must be called before parsing.
 */
#include "tools/command_line.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cassert>
#include <deque>
#include <set>

#include "tables/command_line.h"
#include "tools/failure.h"

namespace tools {

// The CLI11 app of one subcommand, and what the kit needs to word its failures and its
// usage.
struct Subcommand::Parser {
  std::string name, about, see_help;
  std::function<int()> action;
  CLI::App app;
  std::vector<std::string> operands;            // as CLI11 collects them
  std::vector<std::string> required;            // the operands' names
  std::string more;                             // the name of any further operands
  std::vector<std::string>* given = nullptr;    // where the operands go
  std::map<std::string, std::size_t> counts;    // values an option takes, by each of its names
  std::set<std::string> short_valued;           // short options with a value ("-j")

  // An option as the usage shows it, by the name it was declared with first.
  struct Item {
    std::string key, text;  // text: "-j JOBS", without brackets
    bool repeats = false;
    int group = -1;  // index in groups, or -1
  };
  // Kept in the order of declaration, which is the order the usage shows.
  std::vector<Item> items;
  struct Group {
    std::vector<std::string> keys;
    bool required;
  };
  std::vector<Group> groups;

  // Options with a fixed set of words: the word given, checked and set after parsing.
  struct Choice {
    std::string key;
    std::vector<std::string> words;
    std::function<void(std::size_t)> set;
    std::optional<std::string> given;
  };
  std::deque<Choice> choices;  // a deque: the options' callbacks hold references
};

Subcommand::Subcommand(std::string name, std::string about, std::function<int()> action, std::string see_help)
    : parser_(std::make_unique<Parser>()) {
  Parser& p = *parser_;
  p.name = std::move(name);
  p.about = std::move(about);
  p.action = std::move(action);
  p.see_help = std::move(see_help);
  // Without arguments this removes CLI11's own help option, as CommandLine::parse looks for -h and
  // --help itself before CLI11 runs.
  p.app.set_help_flag();
  p.app.allow_extras();  // unknown options are worded here, not by CLI11
  p.app.add_option("operands", p.operands);
}

// Defined here because unique_ptr can delete a Parser only where the type is complete.
Subcommand::~Subcommand() = default;

namespace {

// Notes the number of values of an option under each of its names.
void note(Subcommand::Parser& p, const CLI::Option* o, std::size_t n) {
  for (const std::string& s : o->get_snames()) {
    p.counts["-" + s] = n;
    if (n > 0) p.short_valued.insert("-" + s);
  }
  for (const std::string& l : o->get_lnames()) p.counts["--" + l] = n;
}

// The first of CLI11's comma-separated names: the one the usage shows.
std::string first_name(const std::string& names) { return names.substr(0, names.find(',')); }

// "x y z" from {"x", "y", "z"}.
std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& w : words) text.append(text.empty() ? "" : " ").append(w);
  return text;
}

// Notes how the usage shows an option; its key is the first of its names.
void add_item(Subcommand::Parser& p, const std::string& names, std::string text, bool repeats) {
  p.items.push_back({first_name(names), std::move(text), repeats, -1});
}

}  // namespace

Subcommand& Subcommand::flag(const std::string& names, bool& given) {
  note(*parser_, parser_->app.add_flag(names, given), 0);
  add_item(*parser_, names, first_name(names), false);
  return *this;
}

Subcommand& Subcommand::option(const std::string& names, const std::string& value_name,
                               std::optional<std::string>& value) {
  // The lambda keeps a reference to the caller's optional and runs only when the option is given,
  // so an absent option leaves the optional as it was.
  CLI::Option* o = parser_->app.add_option_function<std::string>(names, [&value](const std::string& v) { value = v; });
  o->trigger_on_parse();  // each time it is given, over the time before
  note(*parser_, o, 1);
  add_item(*parser_, names, first_name(names) + " " + value_name, false);
  return *this;
}

Subcommand& Subcommand::option(const std::string& names, const std::vector<std::string>& value_names,
                               std::optional<std::vector<std::string>>& values) {
  CLI::Option* o = parser_->app.add_option_function<std::vector<std::string>>(
      names, [&values](const std::vector<std::string>& v) { values = v; });
  // Each use takes exactly as many values as there are names. With two names, "--at 1 2 FILE"
  // leaves FILE to the operands.
  o->expected(static_cast<int>(value_names.size()))->allow_extra_args(false)->trigger_on_parse();
  note(*parser_, o, value_names.size());
  add_item(*parser_, names, first_name(names) + " " + joined(value_names), false);
  return *this;
}

Subcommand& Subcommand::each(const std::string& names, const std::string& value_name, std::vector<std::string>& values) {
  // Each use takes one value and adds it to the list. Without allow_extra_args(false) a vector
  // option would go on to swallow the operands that follow it.
  note(*parser_, parser_->app.add_option(names, values)->allow_extra_args(false), 1);
  add_item(*parser_, names, first_name(names) + " " + value_name, true);
  return *this;
}

Subcommand& Subcommand::choice_of(const std::string& names, std::vector<std::string> words,
                                  std::function<void(std::size_t)> set) {
  std::string shown;
  for (const std::string& w : words) shown.append(shown.empty() ? "" : "|").append(w);
  Parser::Choice& c = parser_->choices.emplace_back(Parser::Choice{first_name(names), std::move(words), std::move(set), {}});
  // Only stores the word; check_choices looks it up after parsing. When the option is given twice,
  // just the last word is checked and set.
  CLI::Option* o = parser_->app.add_option_function<std::string>(names, [&c](const std::string& v) { c.given = v; });
  o->trigger_on_parse();
  note(*parser_, o, 1);
  add_item(*parser_, names, first_name(names) + " " + shown, false);
  return *this;
}

Subcommand& Subcommand::one_of(const std::vector<std::string>& options, bool required) {
  // Taken before the push_back below, so it is the index the new group will get.
  const int group = static_cast<int>(parser_->groups.size());
  for (const std::string& key : options) {
    // Matches the first declared name only: an option declared as "-f,--force" is found by "-f",
    // not by "--force".
    const auto item = std::find_if(parser_->items.begin(), parser_->items.end(),
                                   [&key](const Parser::Item& i) { return i.key == key; });
    assert(item != parser_->items.end() && item->group < 0 && "a choice of declared options, each in one");
    item->group = group;
  }
  parser_->groups.push_back({options, required});
  return *this;
}

Subcommand& Subcommand::operands(std::vector<std::string> required, std::vector<std::string>& given, std::string more) {
  parser_->required = std::move(required);
  // Keeps the address of the caller's vector; parse replaces its contents.
  parser_->given = &given;
  parser_->more = std::move(more);
  return *this;
}

std::string Subcommand::synopsis() const { return joined(synopsis_items()); }

// A group becomes a single word at the place of its first member, and its later members are
// skipped through `shown`. A flag -v, a required group of -a and -b N, the operand IN and further
// FILE operands give "[-v]", "(-a | -b N)", "IN" and "[FILE...]". As wrapped never splits a word,
// each of these stays on one line.
std::vector<std::string> Subcommand::synopsis_items() const {
  const Parser& p = *parser_;
  std::vector<std::string> words;
  std::vector<bool> shown(p.groups.size());
  for (const Parser::Item& item : p.items) {
    if (item.group < 0) {
      words.push_back("[" + item.text + "]" + (item.repeats ? "..." : ""));
      continue;
    }
    if (shown[static_cast<std::size_t>(item.group)]) continue;
    shown[static_cast<std::size_t>(item.group)] = true;
    const Parser::Group& g = p.groups[static_cast<std::size_t>(item.group)];
    std::string text;
    for (const Parser::Item& member : p.items)
      if (member.group == item.group) text.append(text.empty() ? "" : " | ").append(member.text);
    words.push_back((g.required ? "(" : "[") + text + (g.required ? ")" : "]"));
  }
  words.insert(words.end(), p.required.begin(), p.required.end());
  if (!p.more.empty()) words.push_back("[" + p.more + "...]");
  return words;
}

CommandLine::CommandLine(std::string tool, std::string summary, std::string notes)
    : tool_(std::move(tool)), summary_(std::move(summary)), notes_(std::move(notes)) {}

CommandLine::~CommandLine() = default;
CommandLine::CommandLine(CommandLine&&) noexcept = default;

Subcommand& CommandLine::add(const std::string& name, const std::string& about, std::function<int()> action) {
  assert(!subcommands_.count(name) && "each subcommand once");
  // The map sorts by name, so the order of declaration is kept apart for the usage and for the
  // list of expected subcommands.
  order_.push_back(name);
  // The map holds a pointer, so the returned reference stays valid as more subcommands are added
  // or the CommandLine is moved.
  return *(subcommands_[name] = std::make_unique<Subcommand>(name, about, std::move(action), see_help()));
}

std::string CommandLine::see_help() const { return "; see " + tool_ + " --help"; }

std::string listed(const std::vector<std::string>& names, std::string_view last) {
  std::string text;
  // The test for the first name comes before the test for the last, so a single name gets no
  // separator; no names give an empty text.
  for (std::size_t i = 0; i < names.size(); ++i) text.append(i == 0 ? "" : i + 1 == names.size() ? last : ", ").append(names[i]);
  return text;
}

namespace {

// The option a CLI11 failure names: its message starts with it.
std::string option_in(const CLI::ParseError& e) {
  const std::string what = e.what();
  // A message without a colon comes back whole; parse then finds no such option in counts and
  // reports CLI11's own words.
  return what.substr(0, what.find(':'));
}

// The arguments for CLI11, last first (the order it takes them in), with a short
// option's "=" dropped: -j=4 as -j4.
std::vector<std::string> for_cli11(std::vector<std::string> options, const Subcommand::Parser& p) {
  for (std::string& a : options) {
    // The size test comes first because a[2] is read later. Long options, flags and unknown short
    // options pass unchanged, since CLI11 splits "--time=1:00" itself and short_valued holds only
    // short options with a value.
    if (a.size() < 3 || a[0] != '-' || a[1] == '-' || a[2] != '=' || !p.short_valued.count(a.substr(0, 2))) continue;
    // "-j=" has nothing after the sign and would turn into a bare "-j", which could take the next
    // argument as its value.
    if (a.size() == 3) fail(a.substr(0, 2) + " needs a value" + p.see_help);
    a.erase(2, 1);
  }
  std::reverse(options.begin(), options.end());
  return options;
}

// Checks the words of the choice options and sets their values, then the choices
// among options.
void check_choices(Subcommand::Parser& p) {
  for (Subcommand::Parser::Choice& c : p.choices) {
    if (!c.given) continue;
    const auto word = std::find(c.words.begin(), c.words.end(), *c.given);
    if (word == c.words.end()) fail(c.key + " takes " + listed(c.words) + ", not '" + *c.given + "'" + p.see_help);
    // The position of the word is the index into the caller's list of choices: with words a, b and
    // c, "b" calls set(1).
    c.set(static_cast<std::size_t>(word - c.words.begin()));
  }
  for (const Subcommand::Parser::Group& g : p.groups) {
    std::size_t count = 0;
    std::vector<std::string> shown;
    for (const Subcommand::Parser::Item& item : p.items) {
      if (std::find(g.keys.begin(), g.keys.end(), item.key) == g.keys.end()) continue;
      shown.push_back(item.text);
      // Counts options, not uses: one member given twice still adds 1, so repeating it does not
      // break the choice.
      count += p.app.get_option(item.key)->count() > 0 ? 1 : 0;
    }
    if (count > 1) fail(p.name + " takes only one of " + listed(g.keys, " and ") + p.see_help);
    if (count == 0 && g.required) fail(p.name + " needs " + listed(shown) + p.see_help);
  }
}

}  // namespace

Request CommandLine::parse(const std::vector<std::string>& args, std::string& chosen) {
  // Without "--" this is args.end(), and the searches below cover all arguments. With it, a "-h"
  // that follows is an operand and not a request for help.
  const auto end = std::find(args.begin(), args.end(), "--");
  auto asked = [&](std::string_view a) { return std::find(args.begin(), end, a) != end; };
  // Asked before the subcommand is looked up, so help and version work with a missing or unknown
  // subcommand too.
  if (asked("-h") || asked("--help")) return Request::help;
  if (asked("--version")) return Request::version;
  const std::string expected = "; expected " + listed(order_) + see_help();
  if (args.empty()) fail("missing subcommand" + expected);
  const auto found = subcommands_.find(args[0]);
  if (found == subcommands_.end()) fail("unknown subcommand '" + args[0] + "'" + expected);
  chosen = args[0];
  Subcommand::Parser& p = *found->second->parser_;

  try {
    std::vector<std::string> options = for_cli11(std::vector<std::string>(args.begin() + 1, end), p);
    p.app.parse(options);
  } catch (const CLI::ParseError& e) {
    const std::string name = option_in(e);
    const auto n = p.counts.find(name);
    // Only a failure that starts with a declared option name is reworded below, using the number
    // of values noted for it: one gives "needs a value", two "needs 2 values".
    if (n == p.counts.end()) fail(e.what() + see_help());
    fail(name + (n->second == 1 ? " needs a value" : " needs " + std::to_string(n->second) + " values") + see_help());
  }
  // Holds what CLI11 could match to neither an option nor the operands; the first one is reported.
  for (const std::string& extra : p.app.remaining()) fail("unknown option '" + extra + "'" + see_help());

  assert(p.given && "a subcommand says what operands it takes");
  *p.given = p.operands;
  // These arguments never pass through CLI11, so they may start with a dash: "IN -- -x" gives the
  // operands "IN" and "-x". The "--" itself is left out.
  if (end != args.end()) p.given->insert(p.given->end(), end + 1, args.end());
  // The number given is also the index of the first missing name: with IN and OUT required and one
  // operand given, required[1] names OUT.
  if (p.given->size() < p.required.size()) fail("missing " + p.required[p.given->size()] + see_help());
  if (p.more.empty() && p.given->size() > p.required.size())
    fail("unexpected operand '" + (*p.given)[p.required.size()] + "'" + see_help());
  check_choices(p);
  return Request::run;
}

int CommandLine::run(const std::vector<std::string>& args) {
  std::string chosen;
  const Request r = parse(args, chosen);
  // chosen is set only for Request::run, so the other requests have to be answered before the
  // lookup below.
  if (r != Request::run) return answer(r, tool_, usage());
  return subcommands_.at(chosen)->parser_->action();
}

namespace {

constexpr std::size_t kWidth = 80;

// The words, in lines of at most kWidth characters where they fit: the first line
// starts with `first`, the others with `next`.
std::string wrapped(const std::vector<std::string>& words, const std::string& first, const std::string& next) {
  std::string text = first;
  std::size_t line_length = first.size();
  bool line_empty = true;
  for (const std::string& w : words) {
    // The 1 is the blank before the word: at length 77 a word of 2 still fits, making 80, and a
    // word of 3 starts a new line. The line_empty test puts a word too long for any line on a line
    // of its own instead of adding empty lines forever before it.
    if (!line_empty && line_length + 1 + w.size() > kWidth) {
      text.append("\n").append(next);
      line_length = next.size();
      line_empty = true;
    }
    if (!line_empty) {
      text += ' ';
      ++line_length;
    }
    text += w;
    line_length += w.size();
    line_empty = false;
  }
  return text + "\n";
}

// The words of a text, split at blanks and line ends.
std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t j = text.find_first_of(" \n", i);
    // Blanks in a row make j equal to i and add nothing, so no empty words arise: "a  b" gives "a"
    // and "b".
    if (j != i) words.emplace_back(text.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i));
    if (j == std::string_view::npos) break;
    i = j + 1;
  }
  return words;
}

// The paragraphs of a text, separated by blank lines, each wrapped.
std::string paragraphs(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    // min turns "not found" into the end of the text, making the rest the last paragraph; i then
    // lands past the end and the loop stops. Single line ends inside a paragraph count as blanks
    // when it is wrapped.
    const std::size_t j = std::min(text.find("\n\n", i), text.size());
    out.append(out.empty() ? "" : "\n").append(wrapped(words_of(text.substr(i, j - i)), "", ""));
    i = j + 2;
  }
  return out;
}

// How every tool's options are given, as every usage text ends.
constexpr const char* kConvention =
    "Options may come before, between and after the operands, with their values as the next argument or after "
    "\"=\" (-j 4, -j4, -j=4; --time 1:00, --time=1:00); an option given again replaces its value, unless it takes "
    "many (shown \"...\"). The argument -- ends the options. -h or --help prints this help and --version the version, also "
    "after a subcommand; both exit with 1 when standard output cannot be written.";

}  // namespace

std::string CommandLine::usage() const {
  std::string text;
  // Seven blanks, the length of "Usage: ", so the tool's name lines up below the first line.
  const std::string indent(7, ' ');
  for (const std::string& name : order_) {
    std::vector<std::string> words = subcommands_.at(name)->synopsis_items();
    words.insert(words.begin(), name);
    const std::string first = (text.empty() ? "Usage: " : indent) + tool_ + " ";
    // Continuation lines go four columns deeper than the subcommand's name: with "gst-plot", first
    // has 16 characters and they start after 20 blanks.
    text += wrapped(words, first, std::string(first.size() + 4, ' '));
  }
  text.append(indent).append(tool_).append(" --help | --version\n\n");
  text.append(paragraphs(summary_)).append("\nSubcommands:\n");
  std::size_t width = 0;
  for (const std::string& name : order_) width = std::max(width, name.size());
  for (const std::string& name : order_) {
    // Pads names to one column: with a longest name of 5, a name of 3 gets 4 blanks, and both
    // descriptions start after 9 characters.
    const std::string first = "  " + name + std::string(width - name.size() + 2, ' ');
    text += wrapped(words_of(subcommands_.at(name)->parser_->about), first, std::string(first.size(), ' '));
  }
  if (!notes_.empty()) text.append("\n").append(paragraphs(notes_));
  return text.append("\n").append(paragraphs(kConvention));
}

int answer(Request r, std::string_view tool, std::string_view usage) {
  // Request::run has no text to print; CommandLine::run handles it before calling here.
  assert(r != Request::run);
  return tables::answer(r == Request::help ? std::string(usage) : tables::version_line(tool));
}

}  // namespace tools
