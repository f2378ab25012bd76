// The record of a gathered file's line origins, which gst-plot and gstcalc read from
// beside a result file: any bytes are read with a status, never a crash; a record that
// is read writes back (header and rows) to bytes that read to the same record, and a
// refused one holds no lines and names its row.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "tools/line_origins.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const tools::LineOriginsRead r = tools::read_line_origins(bytes);
  if (r.fault_row != 0) {
    fuzz::require(r.lines.empty() && !r.fault.empty(), "a refused record holds no lines and says why");
    return 0;
  }
  fuzz::require(r.program != nullptr && r.fault.empty(), "a record read names its program");
  std::string text = tools::line_origins_header(*r.program);
  for (const tools::LineOrigin& o : r.lines) text += tools::line_origins_row(*r.program, o);
  const tools::LineOriginsRead again = tools::read_line_origins(text);
  fuzz::require(again.fault_row == 0 && again.program == r.program && again.lines == r.lines,
                "a record written back reads to the same record");
  std::string twice = tools::line_origins_header(*again.program);
  for (const tools::LineOrigin& o : again.lines) twice += tools::line_origins_row(*again.program, o);
  fuzz::require(twice == text, "a record as written is written again byte for byte");
  return 0;
}
