#pragma once
// The file names a control file gives its run, taken the way the programs take them:
// columns 1 to 8 of a line (up to a CR or LF), blank-filled, followed by the extension,
// with the blanks the programs drop removed.
#include <string>
#include <string_view>
#include <vector>

#include "tables/description.h"

namespace batch {

// The result file named on line 1, with the program's extension.
std::string result_name(std::string_view control_text, std::string_view extension);

// The table files a run of the program opens, once each, in the order of their first
// appearance: the lines after the parameters, as the program reads its control file
// (up to a failure there, after which a run opens none). Names with a '/' are left out:
// a run directory holds no subdirectories.
std::vector<std::string> table_names(const tables::Description& program, std::string_view control_text);

}  // namespace batch
