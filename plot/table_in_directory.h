#pragma once
// The table file of a directory that holds a site: for `gst-plot curves DIR --at AF AL`.
#include <string>

#include "plot/curve_block.h"

namespace io {
class Platform;
}

namespace plot {

class Curves;

// Whether the path names a directory (and not a file).
bool is_directory(io::Platform& platform, const std::string& path);

// The one table file (.GST, any case) of the directory with a block whose header is the
// chosen position, read as read_curve_block reads it. None, or two such files, fail
// naming the directory; so does a choice by number.
std::string table_holding_site(io::Platform& platform, const std::string& directory, const BlockChoice& choice,
                               const Curves& curves);

}  // namespace plot
