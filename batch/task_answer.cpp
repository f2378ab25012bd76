/*
 * Packs a task's end or failure into one string and unpacks it, the first character telling the
 * two apart.
 */
#include "batch/task_answer.h"

#include "batch/field_escape.h"
#include "tools/numbers.h"
#include "tools/process_pool.h"

namespace batch {

std::optional<std::string> end_answer(const StatusRecord& r) {
  std::string answer = std::string("=").append(status_text(r));
  // The limit covers the leading = too.
  if (answer.size() > tools::kMaxAnswer) return std::nullopt;
  return answer;
}

std::string failure_answer(const tools::Failure& f) {
  // The what goes last and unescaped: the reader splits at the first two tabs only, so later ones
  // stay in it.
  return std::string("!").append(escape_field(f.file)).append("\t").append(std::to_string(f.line)).append("\t").append(f.what);
}

std::optional<StatusRecord> answered_end(std::string_view answer) {
  if (answer.empty() || answer[0] != '=') return std::nullopt;
  return parse_status(answer.substr(1));
}

std::optional<tools::Failure> answered_failure(std::string_view answer) {
  if (answer.empty() || answer[0] != '!') return std::nullopt;
  // With no tab at all, tab + 1 wraps from npos to 0, the second search fails too, and the text
  // after the ! becomes the what.
  const std::size_t tab = answer.find('\t'), second = answer.find('\t', tab + 1);
  if (second == std::string_view::npos) return tools::Failure{{}, 0, std::string(answer.substr(1))};
  const std::string_view file = answer.substr(1, tab - 1);
  return tools::Failure{unescape_field(file).value_or(std::string(file)),
                        tools::parse_whole<long>(answer.substr(tab + 1, second - tab - 1)).value_or(0),
                        std::string(answer.substr(second + 1))};
}

}  // namespace batch
