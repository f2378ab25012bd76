#pragma once
// What a run writes to the console, written out in full rather than taken from the
// code under test: the echoes of the table file names, the stop message, the failure
// reports. And the fault a call raises.
#include <map>
#include <string>
#include <vector>

#include "io/run_error.h"
#include "support/table_text.h"

namespace testing_support {

// The message a run that completes writes last on standard output.
inline const std::string kStopMessage = "Stop - Program terminated.\r\n";

// The echo of each table file name the run opened: its 8-character name field, inner
// and trailing blanks included, and ".GST"; each echo is ended by the next one's CR LF.
inline std::string echoes(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) out += (i ? "\r\n" : "") + padded(names[i], 8) + ".GST";
  return out;
}

// Standard output of a run that echoed these names and ended normally.
inline std::string normal_end(const std::vector<std::string>& names) {
  return names.empty() ? kStopMessage : echoes(names) + "\r\n" + kStopMessage + "\r\n";
}

// Standard output of a run that echoed these names and then failed.
inline std::string failed_end(const std::vector<std::string>& names) {
  return names.empty() ? "" : echoes(names) + "\r\n";
}

// The message of each run-time error the programs can meet.
inline const std::map<int, std::string>& error_messages() {
  static const std::map<int, std::string> text = {
      {6100, "repeat count out of range"},
      {6101, "repeat count is not an integer"},
      {6102, "real value out of double precision range"},
      {6103, "invalid number in input"},
      {6104, "real value out of single precision range"},
      {6405, "end of file already reached"},
      {6412, "file name or open request refused"},
      {6414, "access denied"},
      {6415, "file already exists"},
      {6416, "file not found"},
      {6417, "too many open files"},
      {6421, "write refused: access denied or locked"},
      {6422, "no space left on device"},
      {6423, "write failed"},
      {6500, "read failed"},
      {6501, "end of file encountered"},
      {6502, "repeat count less than 1"},
      {6503, "more than one repeat count in a value"},
      {6504, "text or complex value for a real item"},
      {6700, "not enough memory"},
  };
  return text;
}

// The bytes of a run-time error report: CR LF, the number, the statement and the file,
// the message.
inline std::string report(int number, const std::string& statement, const std::string& file) {
  return "\r\nrun-time error F" + std::to_string(number) + ": " + statement + "(" + file + ")\r\n- " +
         error_messages().at(number) + "\r\n";
}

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
