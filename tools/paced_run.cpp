#include "tools/paced_run.h"

namespace tools {

long run_paced(const std::string& main_file, const std::string& scratch_name, const PacedBody& body) {
  PacedPlatform paced(io::platform(), scratch_name);
  const io::ScopedPlatform installed(paced);
  io::Runtime rt;
  try {
    body(rt, paced);
    rt.units.close_all();
    return paced.line_of(main_file);
  } catch (const io::RunError& e) {
    const std::string file = e.file == scratch_name ? main_file : e.file;
    throw PacedFailure{e, file, paced.line_of(file)};
  } catch (const io::ArithFault& f) {
    throw PacedFailure{f, main_file, paced.line_of(main_file)};
  }
}

}  // namespace tools
