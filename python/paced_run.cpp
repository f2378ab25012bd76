#include "python/paced_run.h"

#include <mutex>

#include "python/failure.h"
#include "tables/table_reader.h"

namespace gstpy {
namespace {

// The name the scratch unit is opened under; it never reaches the file system.
constexpr const char* kScratchName = "gstcalc-scratch";

// Python threads that left the GIL take turns here.
std::mutex& platform_lock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

void run_paced(const std::string& main_file, const tools::PacedBody& body) {
  const std::lock_guard<std::mutex> hold(platform_lock());
  try {
    tools::run_paced(main_file, kScratchName, [&](io::Runtime& rt, const tools::PacedPlatform& paced) {
      rt.units.open(tables::kScratchUnit, kScratchName, io::OpenRule::existing_or_new, io::UnitKind::memory);
      body(rt, paced);
    });
  } catch (const tools::PacedFailure& f) {
    if (const auto* e = std::get_if<io::RunError>(&f.what)) {
      io::RunError reported = *e;
      if (reported.file == kScratchName) reported.file = "TMP";  // what the program's report names
      throw run_failure(reported, f.file, f.line);
    }
    throw fault_failure(std::get<io::ArithFault>(f.what), f.file, f.line);
  }
}

}  // namespace gstpy
