#include "plot/command_line.h"

#include <utility>

#include "drevok/description.h"
#include "fanlir/description.h"
#include "io/decimal_to_float.h"
#include "tools/failure.h"

namespace plot {
namespace {

// The arguments after the subcommand, taken one at a time.
class Arguments {
 public:
  Arguments(const std::vector<std::string>& args, std::size_t from) : args_(args), next_(from) {}
  bool done() const { return next_ >= args_.size(); }
  const std::string& take(const std::string& what) {
    if (done()) tools::fail("", 0, "missing " + what + "; see gst-plot --help");
    return args_[next_++];
  }
  float number(const std::string& what) {
    const std::string& text = take(what);
    float v = 0.0f;
    if (io::decimal_to_float(text, v) != io::ConvStatus::ok)
      tools::fail("", 0, "expected a number for " + what + ", found '" + text + "'");
    return v;
  }

 private:
  const std::vector<std::string>& args_;
  std::size_t next_;
};

[[noreturn]] void unknown(const std::string& option) {
  tools::fail("", 0, "unknown option '" + option + "'; see gst-plot --help");
}

// The value an option's keyword names; another word fails, naming the three it takes.
template <typename E>
E keyword(const std::string& option, const std::string& word, const std::pair<const char*, E> (&names)[3]) {
  for (const auto& [name, value] : names)
    if (word == name) return value;
  tools::fail("", 0, option + " takes " + names[0].first + ", " + names[1].first + " or " + names[2].first + ", not '" + word + "'");
}

MapRequest map_request(Arguments& a) {
  MapRequest r;
  r.result_file = a.take("the result file");
  r.output = a.take("the output file");
  while (!a.done()) {
    const std::string& o = a.take("an option");
    if (o == "--value") {
      const std::string& v = a.take("a column after --value");
      r.value = parse_map_value(v);
      if (!r.value) tools::fail("", 0, "--value takes B, BL, BR, spread or T, not '" + v + "'");
    } else if (o == "--swap") {
      r.swap = true;
    } else if (o == "--title") {
      r.title = a.take("a title after --title");
    } else if (o == "--style") {
      r.style = keyword<MapStyle>(o, a.take("a style after --style"),
                                    {{"auto", MapStyle::automatic}, {"cells", MapStyle::cells}, {"points", MapStyle::points}});
    } else if (o == "--scale") {
      r.scale = keyword<ScaleChoice>(o, a.take("a scale after --scale"),
                                       {{"auto", ScaleChoice::automatic}, {"linear", ScaleChoice::linear}, {"log", ScaleChoice::log}});
    } else {
      unknown(o);
    }
  }
  return r;
}

CurveRequest curve_request(Arguments& a) {
  CurveRequest r;
  r.table_file = a.take("the table file");
  r.output = a.take("the output file");
  bool block = false;
  while (!a.done()) {
    const std::string& o = a.take("an option");
    if (o == "--block") {
      const std::string& n = a.take("a block number after --block");
      std::size_t used = 0;
      int k = 0;
      try {
        k = std::stoi(n, &used);
      } catch (const std::exception&) {
        used = 0;
      }
      if (used != n.size() || k < 1) tools::fail("", 0, "--block takes a block number from 1, not '" + n + "'");
      r.block = BlockChoice{k, false, 0.0f, 0.0f};
      block = true;
    } else if (o == "--at") {
      r.block.by_position = true;
      r.block.AF = a.number("AF after --at");
      r.block.AL = a.number("AL after --at");
      block = true;
    } else if (o == "--levels") {
      CurveQuestion q{&drevok::description(), {a.number("TMAX after --levels"), 0.0f}};
      q.parameters[1] = a.number("PER after --levels");
      r.question = q;
    } else if (o == "--period") {
      CurveQuestion q{&fanlir::description(), {a.number("TMAX after --period"), 0.0f}};
      q.parameters[1] = a.number("BALL after --period");
      r.question = q;
    } else if (o == "--control") {
      r.control = a.take("a control file after --control");
    } else if (o == "--title") {
      r.title = a.take("a title after --title");
    } else {
      unknown(o);
    }
  }
  if (!block) tools::fail("", 0, "curves needs --block N or --at AF AL");
  if (!r.question && !r.control) tools::fail("", 0, "curves needs --levels TMAX PER, --period TMAX BALL or --control FILE");
  if (r.question && r.control) tools::fail("", 0, "curves takes its parameters from the command line or --control, not both");
  return r;
}

ExportRequest export_request(Arguments& a) {
  ExportRequest r;
  r.result_file = a.take("the result file");
  r.output = a.take("the output file");
  while (!a.done()) {
    const std::string& o = a.take("an option");
    if (o == "--swap") r.swap = true;
    else unknown(o);
  }
  return r;
}

}  // namespace

const char* usage_text() {
  return "Usage: gst-plot map RESULT OUTPUT [--value B|BL|BR|spread|T] [--swap] [--title TEXT]\n"
         "                    [--style auto|cells|points] [--scale auto|linear|log]\n"
         "       gst-plot curves TABLE OUTPUT (--block N | --at AF AL)\n"
         "                    (--levels TMAX PER | --period TMAX BALL | --control FILE) [--title TEXT]\n"
         "       gst-plot export RESULT OUTPUT [--swap]\n"
         "       gst-plot --help | --version\n"
         "\n"
         "map     draws a .RES or .PER result file: each line at x = AL, y = AF (--swap: the\n"
         "        other way round), coloured by B (default for .RES), BL, BR, the spread BR - BL,\n"
         "        or T (.PER); sites on a regular grid fill their cells. The colour scale is\n"
         "        logarithmic for T over a decade or more, else linear (--scale).\n"
         "curves  draws one block of a table file (.GST) with what drevok (--levels, or\n"
         "        --control DREVOK.DAT) or fanlir (--period, or --control FANLIR.DAT) computes.\n"
         "export  writes a result file as CSV (.csv) or GeoJSON points (.geojson).\n"
         "\n"
         "Pictures are PNG, SVG or PDF by the OUTPUT's extension. An existing OUTPUT is replaced\n"
         "only when the new one is complete. Errors: one line on standard error, exit status 2.\n";
}

Command parse_command_line(const std::vector<std::string>& args) {
  for (const std::string& a : args)
    if (a == "-h" || a == "--help") return ShowHelp{};
  for (const std::string& a : args)
    if (a == "--version") return ShowVersion{};
  if (args.empty()) tools::fail("", 0, "missing subcommand (map, curves or export); see gst-plot --help");
  Arguments rest(args, 1);
  if (args[0] == "map") return map_request(rest);
  if (args[0] == "curves") return curve_request(rest);
  if (args[0] == "export") return export_request(rest);
  tools::fail("", 0, "unknown subcommand '" + args[0] + "'; expected map, curves or export");
}

}  // namespace plot
