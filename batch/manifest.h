#pragma once
// The output directory's manifest: what was prepared there (program, data directory,
// the program's executable and the control files in order). Every later step reads it;
// its presence is what makes a directory a gst-batch output directory.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tables/description.h"

namespace batch {

namespace fs = std::filesystem;

inline constexpr const char* kManifestName = "gst-batch.manifest";

struct Control {
  std::string given;  // as the user named it (index, failure report)
  fs::path path;      // absolute (every task, wherever it runs)
  std::string value{};  // in a sweep: the second parameter's value text the task puts in
  bool operator==(const Control&) const = default;
};

// The status files' format of directories prepared today: an ended task's record is
// complete (sealed, for status 0) or the task is not done. Format 1, of directories
// prepared before the manifest said, reads a status 0 without a seal as done.
inline constexpr int kStatusFormat = 2;

struct Manifest {
  std::string program;  // a program's name
  fs::path datadir;     // absolute
  fs::path executable;  // absolute path of the program
  std::vector<Control> controls;
  std::string sweep{};  // the swept parameter's name ("PER"), or "" when none is swept
  int status_format = kStatusFormat;  // of the directory's status files
  bool operator==(const Manifest&) const = default;

  // The program as it describes itself.
  const tables::Description& kind() const;
};

// The text of a manifest: a header line, then one "key<TAB>value" line per item; the
// header (program, data directory, executable, status format, the swept parameter)
// comes before the entries of the control files, each a control line, a path line and,
// in a sweep, a value line. A manifest without a status line is of status format 1.
std::string manifest_text(const Manifest& m);
std::string manifest_header_text(const Manifest& m);
std::string manifest_entry_text(const Control& c);
// Parses a manifest; a bad line fails with "FILE:LINE: ...".
Manifest parse_manifest(const std::string& text, const std::string& file);

// Writes OUTDIR's task index, then its manifest, each atomically.
void write_manifest(const fs::path& outdir, const Manifest& m);
// OUTDIR's manifest, or nullopt when it has none.
std::optional<Manifest> find_manifest(const fs::path& outdir);
// OUTDIR's manifest; an output directory without one fails.
Manifest load_manifest(const fs::path& outdir);

}  // namespace batch
