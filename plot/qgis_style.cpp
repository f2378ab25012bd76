#include "plot/qgis_style.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "plot/colour_map.h"
#include "plot/map_data.h"
#include "plot/map_plot.h"
#include "plot/map_sites.h"

namespace plot {
namespace {

// The floats from lo to hi, all of them, fall in one step of the colour scale.
struct Step {
  int bucket;
  float lo, hi;
};

// Floats in the order of their values, as integers (-0 and 0 as one).
std::int64_t order(float f) {
  const auto b = std::bit_cast<std::uint32_t>(f);
  return (b & 0x80000000u) ? -static_cast<std::int64_t>(b & 0x7fffffffu) : static_cast<std::int64_t>(b);
}
float from_order(std::int64_t k) {
  return k < 0 ? std::bit_cast<float>(static_cast<std::uint32_t>(-k) | 0x80000000u)
               : std::bit_cast<float>(static_cast<std::uint32_t>(k));
}

// The map's scale of the first value column over the placed sites that hold a value,
// and the steps of it that the floats from the least value to the greatest fall in.
struct SiteColours {
  ColourScale scale;
  std::vector<Step> steps;
};

SiteColours site_colours(const GeoSites& s, const std::string& result_file) {
  float lo = 0, hi = 0;
  bool values = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (!s.has_position(i) || s.status[0][i] != FieldStatus::value) continue;
    const float v = s.values[0][i];
    lo = values ? std::min(lo, v) : v, hi = values ? std::max(hi, v) : v;
    values = true;
  }
  const MapValue column = s.names[0] == "T" ? MapValue::T : MapValue::B;
  SiteColours c{colour_scale(column, values, lo, hi, ScaleChoice::automatic, result_file), {}};
  if (!values) return c;
  // Each step's greatest float by bisection: a float's step grows with its value.
  const std::int64_t last = order(hi);
  for (std::int64_t k = order(lo); k <= last;) {
    const int b = c.scale.bucket(from_order(k));
    std::int64_t in = k, out = last + 1;
    while (out - in > 1) {
      const std::int64_t mid = in + (out - in) / 2;
      (c.scale.bucket(from_order(mid)) == b ? in : out) = mid;
    }
    c.steps.push_back({b, from_order(k), from_order(in)});
    k = in + 1;
  }
  return c;
}

// A colour as the map's PNG holds it: cairo's 16-bit channel of the double, its high byte.
std::string hex_colour(const Rgb& c) {
  auto byte = [](double v) { return (static_cast<unsigned>(std::clamp(v, 0.0, 1.0) * 65535.0 + 0.5) >> 8) & 0xffu; };
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", byte(c.r), byte(c.g), byte(c.b));
  return buf;
}

// The shortest text that reads back as the double.
std::string number(double v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string xml_escaped(const std::string& text) {
  std::string out;
  for (const char ch : text) {
    if (ch == '&') out += "&amp;";
    else if (ch == '<') out += "&lt;";
    else if (ch == '>') out += "&gt;";
    else if (ch == '"') out += "&quot;";
    else out += ch;
  }
  return out;
}

constexpr const char* kHead =
    "<!DOCTYPE qgis PUBLIC 'http://mrcc.com/qgis.dtd' 'SYSTEM'>\n<qgis version=\"3.22.0\" "
    "styleCategories=\"Symbology\">\n";

// A point symbol of the colour: a dot without an outline.
std::string marker_symbol(int name, const Rgb& colour) {
  return "   <symbol type=\"marker\" name=\"" + std::to_string(name) +
         "\" alpha=\"1\" clip_to_extent=\"1\" force_rhr=\"0\">\n"
         "    <layer class=\"SimpleMarker\" enabled=\"1\" pass=\"0\" locked=\"0\">\n"
         "     <prop k=\"color\" v=\"" + hex_colour(colour) + "\"/>\n"
         "     <prop k=\"name\" v=\"circle\"/>\n"
         "     <prop k=\"outline_style\" v=\"no\"/>\n"
         "     <prop k=\"size\" v=\"2\"/>\n"
         "     <prop k=\"size_unit\" v=\"MM\"/>\n"
         "    </layer>\n   </symbol>\n";
}

}  // namespace

std::string raster_qml(const GeoSites& sites, const std::string& result_file) {
  const SiteColours c = site_colours(sites, result_file);
  std::string items;
  for (std::size_t k = 0; k < c.steps.size(); ++k) {
    // A cell takes the first item whose value is not below its own: the bound lies
    // between the step's greatest float and the next float, clear of both.
    const float next = k + 1 < c.steps.size() ? c.steps[k + 1].lo : std::nextafter(c.steps[k].hi, INFINITY);
    const double bound = (static_cast<double>(c.steps[k].hi) + static_cast<double>(next)) / 2;
    items += "      <item alpha=\"255\" value=\"" + number(bound) + "\" label=\"" + number(c.steps[k].lo) + " to " +
             number(c.steps[k].hi) + "\" color=\"" + hex_colour(bucket_colour(c.steps[k].bucket, c.scale.cmap)) + "\"/>\n";
  }
  const std::string lo = number(c.scale.lo), hi = number(c.scale.hi);
  return std::string(kHead) +
         " <pipe>\n  <rasterrenderer type=\"singlebandpseudocolor\" band=\"1\" opacity=\"1\" alphaBand=\"-1\" "
         "nodataColor=\"\" classificationMin=\"" + lo + "\" classificationMax=\"" + hi + "\">\n"
         "   <rasterTransparency/>\n"
         "   <minMaxOrigin><limits>None</limits><extent>WholeRaster</extent><statAccuracy>Exact</statAccuracy>"
         "<cumulativeCutLower>0.02</cumulativeCutLower><cumulativeCutUpper>0.98</cumulativeCutUpper>"
         "<stdDevFactor>2</stdDevFactor></minMaxOrigin>\n"
         "   <rastershader>\n    <colorrampshader colorRampType=\"DISCRETE\" classificationMode=\"1\" clip=\"0\" "
         "minimumValue=\"" + lo + "\" maximumValue=\"" + hi + "\">\n" + items +
         "    </colorrampshader>\n   </rastershader>\n  </rasterrenderer>\n"
         "  <brightnesscontrast brightness=\"0\" contrast=\"0\" gamma=\"1\"/>\n"
         "  <huesaturation saturation=\"0\" grayscaleMode=\"0\" colorizeOn=\"0\" colorizeStrength=\"100\"/>\n"
         "  <rasterresampler maxOversample=\"2\"/>\n  <resamplingStage>resamplingFilter</resamplingStage>\n"
         " </pipe>\n <blendMode>0</blendMode>\n</qgis>\n";
}

std::string points_qml(const GeoSites& sites, const std::string& result_file) {
  const SiteColours c = site_colours(sites, result_file);
  const std::string field = "\"" + sites.names[0] + "\"";
  std::string rules, symbols;
  int n = 0;
  auto rule = [&](const std::string& filter, const std::string& label, const Rgb& colour) {
    rules += "   <rule key=\"" + std::to_string(n) + "\" symbol=\"" + std::to_string(n) + "\" filter=\"" +
             xml_escaped(filter) + "\" label=\"" + xml_escaped(label) + "\"/>\n";
    symbols += marker_symbol(n++, colour);
  };
  for (const Step& s : c.steps)
    rule(field + " >= " + number(s.lo) + " AND " + field + " <= " + number(s.hi), number(s.lo) + " to " + number(s.hi),
         bucket_colour(s.bucket, c.scale.cmap));
  // The marker and asterisks, as the status field names them among its blank-separated parts.
  const std::string status = "' ' || \"status\" || ' ' LIKE '% " + sites.names[0] + "=";
  if (sites.names[0] != "T") rule(status + "no_crossing_searched %'", "no level (1.0)", kNoLevelColour);
  rule(status + "value_too_large %'", "field of ****", kStarsColour);
  return std::string(kHead) +
         " <renderer-v2 type=\"RuleRenderer\" symbollevels=\"0\" enableorderby=\"0\" forceraster=\"0\">\n"
         "  <rules key=\"root\">\n" + rules + "  </rules>\n  <symbols>\n" + symbols + "  </symbols>\n"
         " </renderer-v2>\n <blendMode>0</blendMode>\n</qgis>\n";
}

}  // namespace plot
