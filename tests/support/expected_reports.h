#pragma once
// Expected failure reports and the stop message, written out in full, and the fault a
// call raises.
#include <string>

#include "io/run_error.h"

namespace testing_support {

// The message a run that completes writes last on standard output.
inline const std::string kStopMessage = "Stop - Program terminated.\r\n";

// The bytes of an arithmetic-fault report: CR LF, the number, ": MATH", the message.
inline std::string fault_report(const std::string& number, const std::string& message) {
  return "\r\nrun-time error M" + number + ": MATH\r\n- " + message + "\r\n";
}

// The number of the arithmetic fault that the call raises, or 0 when it raises none.
template <class F>
int fault_number(F&& f) {
  try {
    f();
  } catch (const io::ArithFault& fault) {
    return fault.number;
  }
  return 0;
}

}  // namespace testing_support
