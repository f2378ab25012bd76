/*
 * Writes the tab-separated record that ties result lines to the runs behind them, and reads it
 * back. Writing is line_origins_header once, then line_origins_row per line; read_line_origins
 * takes the text apart in the same order, leaving the fields of a data row to read_row. Both
 * directions share kFirstRow, names_row and kind_name, so a change to one of these alters what is
 * written and what is accepted together. line_has_header stands apart: it formats a header afresh
 * and compares it with the start of a result line.
 */
#include "tools/line_origins.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <functional>
#include <span>

#include "io/record_layout.h"
#include "tools/lines.h"
#include "tools/numbers.h"
#include "tools/programs.h"

namespace tools {
namespace {

// The closing blank is part of the prefix: whatever follows it, up to the end of the row, is taken
// as the program's name.
constexpr std::string_view kFirstRow = "#gst-batch line origins 1 ";

// kind_named searches this list, so a kind missing here could be written but not read back.
constexpr std::array<tables::ValueKind, 4> kKinds = {tables::ValueKind::value, tables::ValueKind::marker,
                                                     tables::ValueKind::lower_bound, tables::ValueKind::not_written};

// A file's name with its backslashes, tabs, CRs and LFs escaped.
std::string escaped(std::string_view name) {
  std::string out;
  for (const char c : name) {
    switch (c) {
      case '\\': out.append("\\\\"); break;
      case '\t': out.append("\\t"); break;
      case '\r': out.append("\\r"); break;
      case '\n': out.append("\\n"); break;
      default: out.push_back(c);
    }
  }
  return out;
}

// The name back from its escaped form, or nullopt for a stray backslash.
std::optional<std::string> unescaped(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out.push_back(text[i]);
      continue;
    }
    // Steps onto the letter after the backslash, so the loop's own increment then passes the pair;
    // a backslash that ends the text has no letter and is refused.
    if (++i == text.size()) return std::nullopt;
    switch (text[i]) {
      case '\\': out.push_back('\\'); break;
      case 't': out.push_back('\t'); break;
      case 'r': out.push_back('\r'); break;
      case 'n': out.push_back('\n'); break;
      default: return std::nullopt;
    }
  }
  return out;
}

// The row's fields, split at tabs.
std::vector<std::string_view> fields(std::string_view row) {
  std::vector<std::string_view> out;
  // A row with n tabs gives n + 1 fields, empty ones included, so an empty row is one empty field
  // and a trailing tab adds one. Without a tab, substr(0, npos) takes all that is left.
  for (;;) {
    const std::size_t tab = row.find('\t');
    out.push_back(row.substr(0, tab));
    if (tab == std::string_view::npos) return out;
    row.remove_prefix(tab + 1);
  }
}

// The columns after the block's header (AF, AL), whose values the program computes.
std::span<const tables::ResultColumn> computed_columns(const tables::Description& program) {
  assert(program.columns.size() > 2 && std::string_view(program.columns[0].name) == "AF");
  return program.columns.subspan(2);
}

// The row of column names the program's record has.
std::string names_row(const tables::Description& program) {
  std::string row = "line\ttask\tcontrol\t";
  row.append(program.parameter_names[0]).append("\t").append(program.parameter_names[1]);
  row.append("\ttable\tblock\tAF\tAL");
  for (const tables::ResultColumn& c : computed_columns(program)) row.append("\t").append(c.name);
  return row;
}

// A float of the run, read back exactly as it was written.
std::optional<float> run_number(std::string_view text) {
  float x = 0.0f;
  // The end pointer is checked as well as the error code, since from_chars stops quietly at the
  // first character it cannot use: "1.5x" would otherwise read as 1.5.
  const auto r = std::from_chars(text.data(), text.data() + text.size(), x);
  if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
  return x;
}

// One data row into `o`, or what is wrong with it.
std::optional<std::string> read_row(const tables::Description& program, std::string_view row, LineOrigin& o) {
  const std::vector<std::string_view> f = fields(row);
  const std::span<const tables::ResultColumn> columns = computed_columns(program);
  // Nine fields come before the kinds: line, task, control, two parameters, table, block, AF and
  // AL. A program with five result columns has three after AL, so its rows have 12 fields and the
  // kinds start at f[9]. The check must come before the indexing below.
  const std::size_t width = 9 + columns.size();
  if (f.size() != width)
    return std::to_string(f.size()) + " fields where the record has " + std::to_string(width);
  const std::optional<std::size_t> line = parse_whole<std::size_t>(f[0]), task = parse_whole<std::size_t>(f[1]);
  const std::optional<int> block = parse_whole<int>(f[6]);
  // A line number of 0 passes here; read_line_origins refuses it when it compares the number with
  // the one due next.
  if (!line || !task || *task == 0 || !block || *block <= 0) return std::string("a line, task or block that is no whole number from 1");
  const std::optional<std::string> control = unescaped(f[2]), table = unescaped(f[5]);
  if (!control || !table) return std::string("a file name with a stray backslash");
  const std::optional<float> p1 = run_number(f[3]), p2 = run_number(f[4]), AF = run_number(f[7]), AL = run_number(f[8]);
  if (!p1 || !p2 || !AF || !AL) return std::string("a parameter or header that is no number");
  o.line = *line;
  o.task = *task;
  o.control = *control;
  o.parameters = {*p1, *p2};
  o.table = *table;
  o.block = *block;
  o.AF = *AF;
  o.AL = *AL;
  o.kinds.clear();
  for (std::size_t c = 0; c < columns.size(); ++c) {
    const std::optional<tables::ValueKind> k = kind_named(f[9 + c]);
    if (!k) return "an unknown kind '" + std::string(f[9 + c]) + "' of " + columns[c].name;
    o.kinds.push_back(*k);
  }
  return std::nullopt;
}

// Where a line of `layout` ends its second field (AL): the blanks and widths before it.
std::size_t header_width(const io::RecordLayout& layout) {
  std::size_t width = 0, pending = 0;
  int fields = 0;
  // A std::function, because the walk calls itself for nested groups. It returns true once the
  // second field is counted, which ends the walk at every level.
  const std::function<bool(const io::RecordLayout&)> walk = [&](const io::RecordLayout& items) {
    for (const io::LayoutElement& e : items) {
      // Blanks are held in pending until a field follows, so those after AL are left out. Two
      // blanks, a field of width 10, one blank and a field of width 8 give 2 + 10 + 1 + 8 = 21.
      if (e.kind == io::LayoutElement::Kind::blank_run) pending += static_cast<std::size_t>(e.n);
      if (e.kind == io::LayoutElement::Kind::fixed_field) {
        width += pending + static_cast<std::size_t>(e.w);
        pending = 0;
        if (++fields == 2) return true;
      }
      if (e.kind == io::LayoutElement::Kind::group)
        for (int r = 0; r < e.n; ++r)
          if (walk(e.items)) return true;
    }
    return false;
  };
  walk(layout);
  return width;
}

}  // namespace

bool line_has_header(const tables::Description& program, std::string_view line, float AF, float AL) {
  // The columns after AL stay 0: format_record is given a full row, but only the first
  // header_width characters are compared.
  float values[tables::kMaxColumns] = {AF, AL};
  std::string formatted;
  io::format_record(program.result_layout(), std::span<const float>(values, program.columns.size()), formatted);
  const std::size_t width = header_width(program.result_layout());
  return line.size() >= width && line.substr(0, width) == std::string_view(formatted).substr(0, width);
}

std::string shortest_decimal(float x) {
  // to_chars without a precision gives the shortest text that reads back to the same float, at
  // most 15 characters or so, and 32 leaves ample room. 0.1f becomes "0.1", and run_number returns
  // the same float.
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, x);
  assert(r.ec == std::errc());
  return std::string(buf, r.ptr);
}

const char* kind_name(tables::ValueKind kind) {
  switch (kind) {
    case tables::ValueKind::value: return "value";
    case tables::ValueKind::marker: return "no_crossing_searched";
    case tables::ValueKind::lower_bound: return "lower_bound";
    case tables::ValueKind::not_written: return "not_written";
  }
  return "";
}

std::optional<tables::ValueKind> kind_named(std::string_view name) {
  // Names are compared through kind_name, so the two directions cannot drift apart.
  for (const tables::ValueKind k : kKinds)
    if (name == kind_name(k)) return k;
  return std::nullopt;
}

std::string line_origins_header(const tables::Description& program) {
  std::string out(kFirstRow);
  out.append(program.name).append("\n").append(names_row(program)).append("\n");
  return out;
}

std::string line_origins_row([[maybe_unused]] const tables::Description& program, const LineOrigin& o) {
  // The assert is the one use of program, hence maybe_unused for builds with NDEBUG. A wrong
  // number of kinds would make a row that read_row refuses for its width.
  assert(o.kinds.size() + 2 == program.columns.size());
  std::string row = std::to_string(o.line);
  row.append("\t").append(std::to_string(o.task)).append("\t").append(escaped(o.control));
  row.append("\t").append(shortest_decimal(o.parameters[0])).append("\t").append(shortest_decimal(o.parameters[1]));
  row.append("\t").append(escaped(o.table)).append("\t").append(std::to_string(o.block));
  row.append("\t").append(shortest_decimal(o.AF)).append("\t").append(shortest_decimal(o.AL));
  for (const tables::ValueKind k : o.kinds) row.append("\t").append(kind_name(k));
  row.append("\n");
  return row;
}

LineOriginsRead read_line_origins(std::string_view text) {
  LineOriginsRead r;
  Lines lines(text);
  std::string_view row;
  // Drops the lines read so far, so a faulty record yields none, but leaves program set if it was
  // already found; callers must look at fault_row. For an empty text number() is still 0, and the
  // fault is put on row 1. When the second row is missing, the fault carries the number of the
  // first.
  auto fault = [&r, &lines](std::string what) {
    r.fault_row = std::max<std::size_t>(1, lines.number());
    r.fault = std::move(what);
    r.lines.clear();
    return r;
  };
  if (!lines.next(row) || !row.starts_with(kFirstRow)) return fault("not a record of line origins (its first row is not '#gst-batch line origins 1 PROGRAM')");
  const std::string_view name = row.substr(kFirstRow.size());
  for (const tables::Description* d : programs())
    if (name == d->name) r.program = d;
  if (!r.program) return fault("a record of an unknown program '" + std::string(name) + "'");
  // The names depend on the program, so this check has to follow the lookup above.
  if (!lines.next(row) || row != names_row(*r.program)) return fault("the second row is not the names of the record's columns");
  while (lines.next(row)) {
    LineOrigin o;
    if (const std::optional<std::string> bad = read_row(*r.program, row, o)) return fault(*bad);
    // Two lines already read make 3 the only number accepted next, which catches gaps, repeats and
    // rows out of order. Afterwards r.lines[i] describes line i + 1.
    if (o.line != r.lines.size() + 1) return fault("line " + std::to_string(o.line) + " where line " + std::to_string(r.lines.size() + 1) + " is next");
    r.lines.push_back(std::move(o));
  }
  return r;
}

}  // namespace tools
