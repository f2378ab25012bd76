#include "io/console.h"

#include <string>

#include "io/platform.h"
#include "io/run_error.h"

namespace io {

// Standard output closed or a reader gone: the run ends with a report (so that the
// result file is still completed by the end of run); nothing more goes to the console.
void Console::write_out(std::string_view bytes, bool closing) {
  if (broken_) return;
  if (platform_.write_stdout(bytes) < 0) {
    broken_ = true;
    raise(err::write_failed, closing ? Statement::close : Statement::write, "CON");
  }
}

void Console::write_raw(std::string_view bytes) { write_out(bytes, false); }

void Console::write_record(std::string_view record) {
  std::string out;
  out.reserve(record.size() + 2);
  if (state_) out += "\r\n";
  if (!record.empty()) out.append(record.substr(1));
  state_ = true;
  write_out(out, false);
}

void Console::close() {
  if (state_) write_out("\r\n", true);
}

}  // namespace io
