#pragma once
// The parts of a path gst-plot looks at: its last component, its stem and its extension.
#include <string>

namespace plot {

// The path's last component: what follows its last slash.
std::string base_name(const std::string& path);
// The last component without its extension (the part from its last point on).
std::string stem(const std::string& path);
// The extension of the last component, without its point, in lower case; empty when none.
std::string lower_extension(const std::string& path);

}  // namespace plot
