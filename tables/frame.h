#pragma once
// The frame both programs run: control file, scratch file, result file, the loop over
// the table files named in the control file, and the stop.
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "io/termination.h"
#include "tables/description.h"
#include "tables/table_reader.h"

namespace tables {

inline constexpr int kControlUnit = 1;
inline constexpr int kResultUnit = 2;
inline constexpr const char* kTableExtension = ".GST";
inline constexpr const char* kScratchFile = "TMP";

// The 12-character file name: the whole 8-character name field, then the extension.
std::string file_name(const char (&NAME)[8], std::string_view extension);

// Runs the described program in the current directory; returns the exit status.
int run_frame(const Description& d);

// What a watcher of a run is told of each completed block, after its line (if any) is
// written: the block, the table file it is in (trimmed, as the control file names it)
// and its number within that file (from 1, counted afresh each time the run opens the
// file), the values of its line (set only when it was written) and what each is, and
// whether the line was written.
struct WatchedBlock {
  const Block& block;
  std::string_view table;
  int number;
  std::span<const float> values;  // read only when `written`
  std::span<const ValueKind> kinds;
  bool written;
};
using BlockWatch = std::function<void(const WatchedBlock& watched)>;

// The steps of a run on a runtime the caller owns, up to the stop message: a failure
// travels out of here, unreported, and the units stay open. With `watch`, each completed
// block is shown to it; the program's own run has none.
void run_steps(io::Runtime& rt, const Description& d, const BlockWatch* watch = nullptr);

// Reads the control file as a run on `u`'s platform does, without the result file and
// the table files: line 1, the parameters, then each table file's name as the run opens
// it, handed to `table` in order up to the control file's end; returns the parameters. A
// failure travels out of here, after the names the run would have opened before it.
Parameters read_control(io::UnitTable& u, const Description& d, const std::function<void(const std::string&)>& table);

// Reads line 1 and the parameters of the control file as a run on `u`'s platform does.
// A failure travels out of here.
Parameters read_control_parameters(io::UnitTable& u, const Description& d);

// The last step of a normal run: ends the echo line and writes the stop message.
void stop(io::Console& console);

}  // namespace tables
