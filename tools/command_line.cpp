#include "tools/command_line.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cassert>

#include "tables/command_line.h"
#include "tools/failure.h"

namespace tools {

// The CLI11 app of one subcommand, and what the kit needs to word its failures.
struct Subcommand::Parser {
  CLI::App app;
  std::vector<std::string> operands;            // as CLI11 collects them
  std::vector<std::string> required;            // the operands' names
  std::vector<std::string>* given = nullptr;    // where the operands go
  bool more = false;
  std::map<std::string, std::size_t> counts;    // values an option takes, by each of its names
};

Subcommand::Subcommand() : parser_(std::make_unique<Parser>()) {
  CLI::App& app = parser_->app;
  app.set_help_flag();
  app.allow_extras();  // unknown options are worded here, not by CLI11
  app.add_option("operands", parser_->operands);
}

Subcommand::~Subcommand() = default;

namespace {

// Notes the number of values of an option under each of its names.
void note(std::map<std::string, std::size_t>& counts, const CLI::Option* o, std::size_t n) {
  for (const std::string& s : o->get_snames()) counts["-" + s] = n;
  for (const std::string& l : o->get_lnames()) counts["--" + l] = n;
}

}  // namespace

Subcommand& Subcommand::flag(const std::string& names, bool& given) {
  parser_->app.add_flag(names, given);
  return *this;
}

Subcommand& Subcommand::option(const std::string& names, std::optional<std::string>& value) {
  CLI::Option* o = parser_->app.add_option_function<std::string>(names, [&value](const std::string& v) { value = v; });
  o->trigger_on_parse();  // each time it is given, over the time before
  note(parser_->counts, o, 1);
  return *this;
}

Subcommand& Subcommand::option(const std::string& names, std::size_t count,
                               std::optional<std::vector<std::string>>& values) {
  CLI::Option* o = parser_->app.add_option_function<std::vector<std::string>>(
      names, [&values](const std::vector<std::string>& v) { values = v; });
  o->expected(static_cast<int>(count))->allow_extra_args(false)->trigger_on_parse();
  note(parser_->counts, o, count);
  return *this;
}

Subcommand& Subcommand::each(const std::string& names, std::vector<std::string>& values) {
  CLI::Option* o = parser_->app.add_option(names, values)->allow_extra_args(false);
  note(parser_->counts, o, 1);
  return *this;
}

Subcommand& Subcommand::operands(std::vector<std::string> required, std::vector<std::string>& given, bool more) {
  parser_->required = std::move(required);
  parser_->given = &given;
  parser_->more = more;
  return *this;
}

CommandLine::CommandLine(std::string tool, std::string noun) : tool_(std::move(tool)), noun_(std::move(noun)) {}

CommandLine::~CommandLine() = default;
CommandLine::CommandLine(CommandLine&&) noexcept = default;

Subcommand& CommandLine::add(const std::string& name) {
  order_.push_back(name);
  return *(subcommands_[name] = std::make_unique<Subcommand>());
}

std::string CommandLine::see_help() const { return "; see " + tool_ + " --help"; }

namespace {

// "a, b or c".
std::string listed(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) text.append(i == 0 ? "" : i + 1 == names.size() ? " or " : ", ").append(names[i]);
  return text;
}

// The option a CLI11 failure names: its message starts with it.
std::string option_in(const CLI::ParseError& e) {
  const std::string what = e.what();
  return what.substr(0, what.find(':'));
}

}  // namespace

Request CommandLine::parse(const std::vector<std::string>& args, std::string& chosen) {
  const auto end = std::find(args.begin(), args.end(), "--");
  auto asked = [&](std::string_view a) { return std::find(args.begin(), end, a) != end; };
  if (asked("-h") || asked("--help")) return Request::help;
  if (asked("--version")) return Request::version;
  if (args.empty()) fail("missing " + noun_ + " (" + listed(order_) + ")" + see_help());
  const auto found = subcommands_.find(args[0]);
  if (found == subcommands_.end()) fail("unknown " + noun_ + " '" + args[0] + "'; expected " + listed(order_));
  chosen = args[0];
  Subcommand::Parser& p = *found->second->parser_;

  std::vector<std::string> options(args.begin() + 1, end);
  std::reverse(options.begin(), options.end());  // CLI11 takes them last first
  try {
    p.app.parse(options);
  } catch (const CLI::ParseError& e) {
    const std::string name = option_in(e);
    const auto n = p.counts.find(name);
    if (n == p.counts.end()) fail(e.what() + see_help());
    fail(name + (n->second == 1 ? " needs a value" : " needs " + std::to_string(n->second) + " values") + see_help());
  }
  for (const std::string& extra : p.app.remaining()) fail("unknown option '" + extra + "'" + see_help());

  assert(p.given && "a subcommand says what operands it takes");
  *p.given = p.operands;
  if (end != args.end()) p.given->insert(p.given->end(), end + 1, args.end());
  if (p.given->size() < p.required.size()) fail("missing " + p.required[p.given->size()] + see_help());
  if (!p.more && p.given->size() > p.required.size())
    fail("unexpected operand '" + (*p.given)[p.required.size()] + "'" + see_help());
  return Request::run;
}

int answer(Request r, std::string_view tool, std::string_view usage) {
  assert(r != Request::run);
  return tables::answer(r == Request::help ? std::string(usage) : tables::version_line(tool));
}

}  // namespace tools
