#pragma once
// A list of control files (-l LIST): one file name a line, empty lines skipped, CR LF
// line ends read as LF. A user writes it, so every name is checked to be a control file.
#include <string>
#include <vector>

namespace batch {

// The names the list gives, in order; fails with LIST:LINE for a name that is no
// regular file, and when the list cannot be read.
std::vector<std::string> read_control_list(const std::string& list);

}  // namespace batch
