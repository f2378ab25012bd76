#pragma once
// The geodata library as gst-plot uses it: its drivers registered once, and its own
// messages kept quiet, so that a failure reaches the user as gst-plot's one line, with
// the library's last message as the reason.
#include <string>

namespace plot {

// Registers the drivers and silences the library's error printing (once per process).
void start_gdal();
// The library's last error message, or "" when it gave none.
std::string gdal_message();

}  // namespace plot
