/*
 * Converts between task numbers and what Slurm's array options accept. split_into_arrays groups
 * the numbers and uses index_ranges to write each group's index list; parse_max_array_size reads
 * the limit that sizes the groups.
 */
#include "batch/slurm_arrays.h"

#include <algorithm>
#include <cassert>
#include <string_view>

#include "tools/lines.h"
#include "tools/numbers.h"

namespace batch {

std::string index_ranges(const std::vector<std::size_t>& numbers) {
  std::string out;
  for (std::size_t i = 0; i < numbers.size();) {
    // j runs to the end of the consecutive stretch that starts at i: {3,4,5,9} gives "3-5", then
    // "9".
    std::size_t j = i;
    while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
    if (!out.empty()) out += ',';
    out += std::to_string(numbers[i]);
    if (j > i) out += '-' + std::to_string(numbers[j]);
    i = j + 1;
  }
  return out;
}

std::vector<ArrayPart> split_into_arrays(const std::vector<std::size_t>& tasks, std::size_t max_array_size) {
  assert(max_array_size > 0);
  std::vector<ArrayPart> parts;
  std::vector<std::size_t> indices;
  for (std::size_t task : tasks) {
    // The first task of a part is its offset. With a limit of 1000, tasks 5, 7 and 1200 give
    // offset 5 with indices 0,2, and since 1200 - 5 is too large, offset 1200 with index 0. The
    // subtraction is unsigned, so the input must ascend.
    if (parts.empty() || task - parts.back().offset >= max_array_size) {
      if (!parts.empty()) parts.back().indices = index_ranges(indices);
      parts.push_back(ArrayPart{task, {}, {}});
      indices.clear();
    }
    parts.back().tasks.push_back(task);
    indices.push_back(task - parts.back().offset);
  }
  // The loop writes a part's index list when the next part opens, so the last one is written here.
  if (!parts.empty()) parts.back().indices = index_ranges(indices);
  return parts;
}

std::size_t parse_max_array_size(const std::string& config) {
  tools::Lines lines(config);
  for (std::string_view line; lines.next(line);) {
    const std::size_t at = line.find("MaxArraySize");
    if (at == std::string_view::npos) continue;
    const std::size_t eq = line.find('=', at);
    if (eq == std::string_view::npos) return 0;
    std::string_view value = line.substr(eq + 1);
    // A value of blanks gives npos, which is clamped because remove_prefix must not go past the
    // end.
    value.remove_prefix(std::min(value.find_first_not_of(' '), value.size()));
    return tools::parse_whole<std::size_t>(value.substr(0, value.find_first_not_of("0123456789"))).value_or(0);
  }
  return 0;
}

}  // namespace batch
