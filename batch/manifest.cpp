/*
 * Turns a Manifest into lines of key, tab and escaped value, parses such text back, and stores it
 * in the output directory. Writing joins the header text and one entry per control file. Parsing
 * goes through the lines once, and what the Manifest already holds decides which key may come
 * next. Text that breaks this order fails, so loading gives a complete manifest or none.
 */
#include "batch/manifest.h"

#include <cassert>
#include <string_view>

#include "batch/field_escape.h"
#include "batch/task_index.h"
#include "tools/atomic_file.h"
#include "tools/file_bytes.h"
#include "tools/failure.h"
#include "tools/lines.h"
#include "tools/programs.h"

namespace batch {
namespace {

constexpr std::string_view kHeader = "gst-batch manifest 1";

// The key goes in unescaped and must hold no tab: the parser splits each line at its first one.
void add_line(std::string& text, std::string_view key, std::string_view value) {
  text.append(key).append("\t").append(escape_field(value)).append("\n");
}

// Whether `name` is the second parameter of a known program (the one a sweep varies).
bool is_swept_name(std::string_view name) {
  for (const tables::Description* d : tools::programs())
    if (name == d->parameter_names[1]) return true;
  return false;
}

}  // namespace

// Needs a known program name. parse_manifest accepts no other; code that fills a Manifest itself
// must see to it.
const tables::Description& Manifest::kind() const {
  const tables::Description* k = tools::find_program(program);
  assert(k && "a manifest names a known program");
  return *k;
}

std::string manifest_header_text(const Manifest& m) {
  std::string text(kHeader);
  text += "\n";
  add_line(text, "program", m.program);
  add_line(text, "datadir", m.datadir.string());
  add_line(text, "executable", m.executable.string());
  // Left out for format 1, so a manifest parsed without this line is written again without it.
  if (m.status_format > 1) add_line(text, "status", std::to_string(m.status_format));
  if (!m.sweep.empty()) add_line(text, "sweep", m.sweep);
  return text;
}

std::string manifest_entry_text(const Control& c) {
  std::string text;
  add_line(text, "control", c.given);
  add_line(text, "path", c.path.string());
  // The parser takes a value line only when the header names a swept parameter, so a control may
  // carry a value only in a sweep.
  if (!c.value.empty()) add_line(text, "value", c.value);
  return text;
}

std::string manifest_text(const Manifest& m) {
  std::string text = manifest_header_text(m);
  for (const Control& c : m.controls) text += manifest_entry_text(c);
  return text;
}

Manifest parse_manifest(const std::string& text, const std::string& file) {
  Manifest m;
  // Overrides the struct's default of 2: only a status line raises it.
  m.status_format = 1;
  std::size_t line_no = 0;
  tools::Lines lines(text);
  for (std::string_view line; lines.next(line);) {
    line_no = lines.number();
    const long where = static_cast<long>(line_no);
    if (line_no == 1) {
      if (line != kHeader) tools::fail(file, where, "not a gst-batch manifest");
      continue;
    }
    std::size_t tab = line.find('\t');
    std::optional<std::string> value = tab == std::string_view::npos ? std::nullopt : unescape_field(line.substr(tab + 1));
    if (!value) tools::fail(file, where, "damaged manifest line");
    std::string_view key = line.substr(0, tab);
    // The header comes before the entries, and each entry is a control line then its
    // path: a task reading its entry through the index takes the header from the front.
    const bool in_header = m.controls.empty();
    // With PER swept, a control line opens an entry, its path line makes the value due, and its
    // value line lets the next control line in. Without a sweep the path line already does.
    const bool entry_open = !in_header && m.controls.back().path.empty();
    const bool value_due = !in_header && !m.sweep.empty() && !entry_open && m.controls.back().value.empty();
    // A known key with a bad value, such as an unknown program or status 1, matches no branch and
    // ends in the failure below.
    if (in_header && key == "program" && tools::find_program(*value)) m.program = *value;
    else if (in_header && key == "datadir") m.datadir = *value;
    else if (in_header && key == "executable") m.executable = *value;
    else if (in_header && key == "status" && *value == "2") m.status_format = 2;
    else if (in_header && key == "sweep" && m.sweep.empty() && is_swept_name(*value)) m.sweep = *value;
    else if (!entry_open && !value_due && key == "control") m.controls.push_back(Control{*value, {}, {}});
    else if (entry_open && key == "path") m.controls.back().path = *value;
    else if (value_due && key == "value" && !value->empty()) m.controls.back().value = *value;
    else tools::fail(file, where, "damaged manifest line");
  }
  // Catches text that stops early: an empty file, a header without program or executable, a last
  // entry cut short. A header with no entries passes.
  if (line_no == 0 || m.program.empty() || m.executable.empty() ||
      (!m.controls.empty() && (m.controls.back().path.empty() || (!m.sweep.empty() && m.controls.back().value.empty()))))
    tools::fail(file, "incomplete manifest");
  return m;
}

// The index goes first: a stop between the two writes leaves a new directory without a manifest,
// so later steps refuse it.
void write_manifest(const fs::path& outdir, const Manifest& m) {
  write_task_index(outdir, m);
  tools::write_file_atomically(outdir / kManifestName, manifest_text(m));
}

// Only an absent manifest gives nullopt; a damaged one fails in the parser.
std::optional<Manifest> find_manifest(const fs::path& outdir) {
  const fs::path file = outdir / kManifestName;
  std::optional<std::string> text = tools::read_file(file);
  if (!text) return std::nullopt;
  return parse_manifest(*text, file.string());
}

Manifest load_manifest(const fs::path& outdir) {
  std::optional<Manifest> m = find_manifest(outdir);
  if (!m) tools::fail(outdir.string(), "not a gst-batch output directory (no " + std::string(kManifestName) + ")");
  return *m;
}

}  // namespace batch
