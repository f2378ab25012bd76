/*
 * Gives a body its own runtime over the paced platform, closes the units and returns main_file's
 * line, or throws a run_failure when a RunError or ArithFault stops it. The overload with a
 * scratch name sets up the platform and hands over to the other.
 */
#include "tools/paced_run.h"

#include "tables/frame.h"

namespace tools {

long run_paced(PacedPlatform& paced, const std::string& main_file, const PacedBody& body) {
  const io::ScopedPlatform installed(paced);
  io::Runtime rt;
  try {
    body(rt, paced);
    rt.units.close_all();
    return paced.line_of(main_file);
  } catch (const io::RunError& e) {
    const bool scratch = e.file == paced.scratch_name();
    const std::string file = scratch ? main_file : e.file;
    io::RunError reported = e;
    // Only the reported name changes: the line is still looked up under main_file, as file was
    // chosen before.
    if (scratch) reported.file = tables::kScratchFile;
    throw run_failure(reported, file, paced.line_of(file));
  } catch (const io::ArithFault& f) {
    throw run_failure(f, main_file, paced.line_of(main_file));
  }
}

long run_paced(const std::string& main_file, const std::string& scratch_name, const PacedBody& body) {
  PacedPlatform paced(io::platform(), scratch_name);
  return run_paced(paced, main_file, body);
}

}  // namespace tools
