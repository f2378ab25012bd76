#pragma once
// The command line of a companion tool, by the one convention they all follow:
//
//   TOOL SUBCOMMAND [OPTION | OPERAND]...
//
// Options may come before, between and after the operands. An option's value follows it
// as the next argument or after "=" (--time=1:00, --time 1:00; -j4, -j 4); an option
// given again overrides the earlier one, unless it collects its values. "--" ends the
// options: every argument after it is an operand. -h or --help anywhere before "--"
// asks for the usage text, and --version for the version (help wins). Options are
// parsed by CLI11; what goes wrong fails as one line that ends with "; see TOOL --help".
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

// One subcommand: its options and its operands.
class Subcommand {
 public:
  Subcommand();
  ~Subcommand();
  Subcommand(const Subcommand&) = delete;
  Subcommand& operator=(const Subcommand&) = delete;

  // An option without a value; `names` as CLI11 takes them ("-f,--force").
  Subcommand& flag(const std::string& names, bool& given);
  // An option with one value.
  Subcommand& option(const std::string& names, std::optional<std::string>& value);
  // An option with `count` values at once ("--at AF AL").
  Subcommand& option(const std::string& names, std::size_t count, std::optional<std::vector<std::string>>& values);
  // An option that may be given many times: every value, in order.
  Subcommand& each(const std::string& names, std::vector<std::string>& values);
  // The operands: those `required` names, in order, then, with `more`, any number of
  // others. A missing one fails naming it; one too many fails naming it.
  Subcommand& operands(std::vector<std::string> required, std::vector<std::string>& given, bool more = false);

 private:
  friend class CommandLine;
  struct Parser;
  std::unique_ptr<Parser> parser_;
};

// What the command line asks for.
enum class Request { run, help, version };

class CommandLine {
 public:
  // tool: the program's name ("gst-plot"); noun: what it calls a subcommand ("step").
  CommandLine(std::string tool, std::string noun);
  ~CommandLine();
  CommandLine(CommandLine&&) noexcept;

  Subcommand& add(const std::string& name);

  // Parses the arguments after the program's name: the request and, to run, the name of
  // the subcommand (its options and operands set). A missing or unknown subcommand, an
  // unknown option, an option without its value, and operands missing or too many fail.
  Request parse(const std::vector<std::string>& args, std::string& chosen);

  // "; see TOOL --help", for a failure the subcommand's own checks find.
  std::string see_help() const;

 private:
  std::string tool_, noun_;
  std::vector<std::string> order_;
  std::map<std::string, std::unique_ptr<Subcommand>> subcommands_;
};

// Writes the usage text or the version line "TOOL (gstcalc) VERSION" on standard output:
// the exit status, 0, or 1 when standard output cannot be written (nothing else is said:
// the channel for the answer is the one that failed). The programs answer so too.
int answer(Request r, std::string_view tool, std::string_view usage);

}  // namespace tools
