// A control file rewritten for a sweep: a plan byte chooses the program (low bit) and a
// value, the rest is the control file. The rewrite gives a status, never a crash; what
// it accepts is the control file with one run of bytes replaced by the value and every
// other byte kept, and the value is a sweep value.
#include <cstdint>
#include <string>
#include <string_view>

#include "batch/parameter_rewrite.h"
#include "drevok/description.h"
#include "fanlir/description.h"
#include "fuzz_support.h"

namespace {

constexpr std::string_view kValues[] = {"50", "4.5", "1e2", "1.0D2", "-7", ".5"};

// Whether `rewritten` is `control` with one run of bytes (maybe empty) replaced by `value`.
bool one_run_replaced(std::string_view control, std::string_view rewritten, std::string_view value) {
  if (rewritten.size() < value.size()) return false;
  std::size_t prefix = 0, suffix = 0;
  while (prefix < control.size() && prefix < rewritten.size() && control[prefix] == rewritten[prefix]) ++prefix;
  while (suffix < control.size() && suffix < rewritten.size() &&
         control[control.size() - 1 - suffix] == rewritten[rewritten.size() - 1 - suffix])
    ++suffix;
  for (std::size_t i = 0; i <= prefix && i + value.size() <= rewritten.size(); ++i) {
    const std::size_t after = rewritten.size() - i - value.size();  // the bytes kept after the value
    if (after > suffix || control.size() < after || control.size() - after < i) continue;
    if (rewritten.substr(i, value.size()) == value) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const unsigned char plan = fuzz::take_byte(rest);
  const tables::Description& d = plan & 1 ? fanlir::description() : drevok::description();
  const std::string_view value = kValues[(plan >> 1) % std::size(kValues)];
  fuzz::require(batch::is_sweep_value(value), "the values put in are sweep values");
  const batch::Rewrite r = batch::rewrite_second_parameter(d, rest, value);
  if (r.status != batch::RewriteStatus::ok) {
    fuzz::require(!batch::rewrite_refusal(d, r.status).empty(), "a refusal says why");
    return 0;
  }
  fuzz::require(one_run_replaced(rest, r.text, value), "a rewrite replaces one run of bytes by the value, and only that");
  return 0;
}
