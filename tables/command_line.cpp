/*
 * Answers a request for the usage or version, or else starts the run. The arguments are scanned
 * first: a status of 0 or 1 ends the program there, while -1 passes control to run_frame. The
 * usage is one template filled from the program's description, so its wording is shared between
 * programs.
 */
#include "tables/command_line.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "tables/frame.h"

#ifndef GST_VERSION
#error "GST_VERSION is set by the build from the project version"
#endif

namespace tables {
namespace {

std::string usage_text(const Description& u) {
  const std::string name = u.name, control = u.control_file, extension = u.extension;
  return "Usage: " + name + " [-h | --help | --version]\n\n"
         "Computes " + u.computes + " for the table files (.GST) named in " + control + ".\n"
         "Works in the current directory: reads the control file " + control + " and the\n"
         "table files it names, creates the result file (" + extension + ") named on its first line,\n"
         "which must not exist yet, and leaves the scratch file TMP there.\n"
         "Exit status 0 after the stop message, 1 after an error report on standard\n"
         "error. Any other arguments are ignored.\n\n"
         "  -h, --help     print this help and exit\n"
         "      --version  print the version and exit\n\n"
         "See " + name + "(1) for the file formats and the error numbers.\n";
}

}  // namespace

int handle_command_line(int argc, const char* const* argv, const Description& usage) {
  // All arguments are scanned before an answer is chosen, so "--version --help" prints the usage
  // too.
  bool help = false, version = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "-h" || a == "--help") help = true;
    if (a == "--version") version = true;
  }
  if (!help && !version) return -1;
  return answer(help ? usage_text(usage) : version_line(usage.name));
}

std::string version_line(std::string_view name) {
  std::string line(name);
  // GST_VERSION must be a string literal: it is joined to its neighbours at compile time.
  return line.append(" (gstcalc) " GST_VERSION "\n");
}

int answer(std::string_view text) {
  bool ok = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  // fwrite may only fill the buffer, so a full disk can first show at the flush; fflush stands
  // left of && to run even after a short write.
  ok = std::fflush(stdout) == 0 && ok;
  return ok ? 0 : 1;
}

int program_main(int argc, const char* const* argv, const Description& d) {
  if (const int status = handle_command_line(argc, argv, d); status >= 0) return status;
  return run_frame(d);
}

}  // namespace tables
