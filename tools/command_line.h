#pragma once
// The command line of a companion tool, by the one convention they all follow:
//
//   TOOL SUBCOMMAND [OPTION | OPERAND]...
//
// Options may come before, between and after the operands. An option's value follows it
// as the next argument or after "=" (--time=1:00, --time 1:00; -j4, -j 4, -j=4); an
// option given again overrides the earlier one, unless it collects its values. "--" ends
// the options: every argument after it is an operand. -h or --help anywhere before "--"
// asks for the usage text, and --version for the version (help wins). Options are
// parsed by CLI11; what goes wrong fails as one line that ends with "; see TOOL --help".
//
// One table drives both the dispatch and the usage text: each subcommand is declared
// once, with what it does, its options (their choices too), its operands and its action,
// and the usage text is written from those declarations.
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tools {

// "a, b or c" (`last` joins the last two).
std::string listed(const std::vector<std::string>& names, std::string_view last = " or ");

// One subcommand: what it does, its options and operands, and its action.
class Subcommand {
 public:
  Subcommand(std::string name, std::string about, std::function<int()> action, std::string see_help);
  ~Subcommand();
  Subcommand(const Subcommand&) = delete;
  Subcommand& operator=(const Subcommand&) = delete;

  // An option without a value; `names` as CLI11 takes them ("-f,--force"), the first
  // shown in the usage.
  Subcommand& flag(const std::string& names, bool& given);
  // An option with one value, called `value_name` in the usage.
  Subcommand& option(const std::string& names, const std::string& value_name, std::optional<std::string>& value);
  // An option with as many values at once as it has names for them ("--at AF AL").
  Subcommand& option(const std::string& names, const std::vector<std::string>& value_names,
                     std::optional<std::vector<std::string>>& values);
  // An option that may be given many times: every value, in order.
  Subcommand& each(const std::string& names, const std::string& value_name, std::vector<std::string>& values);
  // An option whose value is one of the words of `choices`: `to` is set to the word's
  // value; another word fails, listing them.
  template <typename T, typename To>
  Subcommand& choice(const std::string& names, const std::vector<std::pair<std::string, T>>& choices, To& to) {
    std::vector<std::string> words;
    for (const auto& c : choices) words.push_back(c.first);
    return choice_of(names, std::move(words), [&to, choices](std::size_t i) { to = choices[i].second; });
  }
  // Options of which at most one may be given (with `required`, exactly one), by the
  // name each was declared with first; the usage shows them as one choice.
  Subcommand& one_of(const std::vector<std::string>& options, bool required);
  // The operands: those `required` names, in order, then, with a name for them in
  // `more`, any number of others. A missing one fails naming it; one too many fails
  // naming it.
  Subcommand& operands(std::vector<std::string> required, std::vector<std::string>& given, std::string more = {});

  // The options and operands as the usage shows them: "[-j JOBS] OUTDIR".
  std::string synopsis() const;

  struct Parser;  // the kit's own

 private:
  friend class CommandLine;
  // The synopsis's items, each an option, a choice of options or an operand.
  std::vector<std::string> synopsis_items() const;
  Subcommand& choice_of(const std::string& names, std::vector<std::string> words,
                        std::function<void(std::size_t)> set);
  std::unique_ptr<Parser> parser_;
};

// What the command line asks for.
enum class Request { run, help, version };

class CommandLine {
 public:
  // tool: the program's name ("gst-plot"); summary: what it does, the usage text's first
  // paragraph; notes: paragraphs (separated by blank lines) after the subcommands.
  CommandLine(std::string tool, std::string summary, std::string notes);
  ~CommandLine();
  CommandLine(CommandLine&&) noexcept;

  // A subcommand, in the order the usage lists them: what it does (one sentence or
  // two) and its action, which returns the exit status.
  Subcommand& add(const std::string& name, const std::string& about, std::function<int()> action);

  // Parses the arguments after the program's name: the request and, to run, the name of
  // the subcommand (its options and operands set). A missing or unknown subcommand, an
  // unknown option, an option without its value or with a word it does not take, a
  // choice of options broken, and operands missing or too many fail.
  Request parse(const std::vector<std::string>& args, std::string& chosen);

  // Parses and answers: the usage text or the version line (see answer), or the exit
  // status of the chosen subcommand's action.
  int run(const std::vector<std::string>& args);

  // The usage text of --help, written from the subcommands' declarations.
  std::string usage() const;

  // "; see TOOL --help", for a failure the subcommand's own checks find.
  std::string see_help() const;

 private:
  std::string tool_, summary_, notes_;
  std::vector<std::string> order_;
  std::map<std::string, std::unique_ptr<Subcommand>> subcommands_;
};

// Writes the usage text or the version line "TOOL (gstcalc) VERSION" on standard output:
// the exit status, 0, or 1 when standard output cannot be written (nothing else is said:
// the channel for the answer is the one that failed). The programs answer so too.
int answer(Request r, std::string_view tool, std::string_view usage);

}  // namespace tools
