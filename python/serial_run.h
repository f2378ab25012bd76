#pragma once
// The programs' record layer run on a user's file inside Python: one run at a time (the
// platform is process-wide), its files handed out by line so that a failure knows its
// line, its scratch file in memory (no TMP is written).
#include <string>

#include "tools/line_tracked_run.h"

namespace gstpy {

// Runs body with the scratch unit open in memory; every unit is closed after it. A
// failure raised in it is thrown as a RunFailure, as tools::run_line_tracked throws it.
void run_serially(const std::string& main_file, const tools::LineTrackedBody& body);

}  // namespace gstpy
