#include "io/console.h"

#include <string>

#include "io/platform.h"
#include "io/run_error.h"

namespace io {

void Console::write_raw(std::string_view bytes) {
  if (platform().write_stdout(bytes) < 0) raise(err::write_failed, Statement::write, "CON");
}

void Console::write_record(std::string_view record) {
  std::string out;
  out.reserve(record.size() + 2);
  if (state_) out += "\r\n";
  if (!record.empty()) out.append(record.substr(1));
  state_ = true;
  write_raw(out);
}

void Console::close() {
  if (state_ && platform().write_stdout("\r\n") < 0) raise(err::write_failed, Statement::close, "CON");
}

}  // namespace io
