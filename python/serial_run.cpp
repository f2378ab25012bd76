#include "python/serial_run.h"

#include <mutex>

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

void run_serially(const std::string& main_file, const tools::LineTrackedBody& body) {
  const std::lock_guard<std::mutex> hold(platform_lock());
  tools::run_line_tracked(io::platform(), main_file, kScratchName, [&](io::Runtime& rt, const tools::LineTrackingPlatform& tracking) {
    rt.units.open(tables::kScratchUnit, kScratchName, io::OpenRule::existing_or_new, io::UnitKind::memory);
    body(rt, tracking);
  });
}

}  // namespace gstpy
