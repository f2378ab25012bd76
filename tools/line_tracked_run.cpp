/*
 * Runs the body on a fresh runtime and turns a failure into a RunFailure that carries a file and
 * its line count from the tracking platform.
 */
#include "tools/line_tracked_run.h"

#include "tables/frame.h"

namespace tools {

long run_line_tracked(LineTrackingPlatform& tracking, const std::string& main_file, const LineTrackedBody& body) {
  io::Runtime rt(tracking);
  try {
    body(rt, tracking);
    // Closed inside the try, so that a RunError raised while closing is reported the same way.
    rt.units.close_all();
    return tracking.line_of(main_file);
  } catch (const io::RunError& e) {
    const bool scratch = e.file == tracking.scratch_name();
    const std::string file = scratch ? main_file : e.file;
    // Changes a copy: the report shows kScratchFile, while the line is looked up under main_file.
    io::RunError reported = e;
    if (scratch) reported.file = tables::kScratchFile;
    throw run_failure(reported, file, tracking.line_of(file));
  } catch (const io::ArithFault& f) {
    throw run_failure(f, main_file, tracking.line_of(main_file));
  }
}

long run_line_tracked(io::Platform& platform, const std::string& main_file, const std::string& scratch_name,
                      const LineTrackedBody& body) {
  LineTrackingPlatform tracking(platform, scratch_name);
  return run_line_tracked(tracking, main_file, body);
}

}  // namespace tools
