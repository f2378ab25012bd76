#pragma once
// Task lists as Slurm job arrays. An array's indices must lie below the cluster's
// MaxArraySize, so tasks are grouped into arrays each with an offset: array index i
// stands for task offset + i.
#include <cstddef>
#include <string>
#include <vector>

namespace batch {

struct ArrayPart {
  std::size_t offset = 0;
  std::vector<std::size_t> tasks;  // task numbers, ascending
  std::string indices;             // "--array" list: "0-4,7,9"
  bool operator==(const ArrayPart&) const = default;
};

// Ascending numbers as a Slurm index list with ranges: {0,1,2,4} -> "0-2,4".
std::string index_ranges(const std::vector<std::size_t>& numbers);

// Splits ascending task numbers into arrays whose indices stay below max_array_size
// (> 0); each array starts at index 0.
std::vector<ArrayPart> split_into_arrays(const std::vector<std::size_t>& tasks, std::size_t max_array_size);

// MaxArraySize from the text of `scontrol show config`; 0 when it is not there.
std::size_t parse_max_array_size(const std::string& config);

}  // namespace batch
