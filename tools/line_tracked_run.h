#pragma once
// A run of the programs' record layer on a user's files, inside a tool: a runtime of its
// own over a line-tracking platform handed to it, so that a failure knows the line it met
// and the scratch file never reaches the disk. Nothing is installed: runs in other
// threads, and other reading in this one, go on through their own platforms.
#include <functional>
#include <string>

#include "io/termination.h"
#include "tools/line_tracking_platform.h"
#include "tools/run_failure.h"

namespace tools {

using LineTrackedBody = std::function<void(io::Runtime&, const LineTrackingPlatform&)>;

// Runs body on a runtime over `tracking`, then closes every unit; returns the number of
// main_file's last line read. A RunError or ArithFault raised in it is thrown as a
// RunFailure naming the file it concerns, with that file's line last read: the main
// file stands for the scratch file and for faults, and the report names the scratch
// file as the programs do.
long run_line_tracked(LineTrackingPlatform& tracking, const std::string& main_file, const LineTrackedBody& body);

// The same on a LineTrackingPlatform over `platform` whose scratch file goes by
// `scratch_name`.
long run_line_tracked(io::Platform& platform, const std::string& main_file, const std::string& scratch_name,
                      const LineTrackedBody& body);

}  // namespace tools
