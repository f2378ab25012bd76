#pragma once
// A result file's sites for geodata outputs: position and every value column as
// float32, with NaN where a field has no value (DREVOK's marker 1.0 in B, BL or BR, or a
// field of asterisks) and the reason kept beside it. A site whose AF or AL is asterisks
// has no position. Each coordinate is also kept as the double nearest its field's
// decimal text, which a single-precision value cannot always tell apart (F8.4 holds
// more decimals than a float above 1024).
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "plot/field_status.h"
#include "tables/description.h"

namespace plot {

struct GeoSites {
  const tables::Description* program = nullptr;  // whose result file it is
  std::vector<std::string> names;  // the value columns: B, BL, BR or T
  std::vector<std::int32_t> line;  // the site's line in the result file
  std::vector<float> af, al;       // as in the file; NaN for asterisks
  std::vector<double> af_text, al_text;  // the double nearest the field's text; NaN for asterisks
  int decimals = 4;                // of the AF and AL fields
  bool swap = false;               // x is AF and y is AL
  float x(std::size_t i) const { return swap ? af[i] : al[i]; }
  float y(std::size_t i) const { return swap ? al[i] : af[i]; }
  double x_text(std::size_t i) const { return swap ? af_text[i] : al_text[i]; }
  double y_text(std::size_t i) const { return swap ? al_text[i] : af_text[i]; }
  // The site has a position: neither its AF nor its AL is asterisks.
  bool has_position(std::size_t i) const { return !std::isnan(af[i]) && !std::isnan(al[i]); }
  std::size_t size() const { return line.size(); }
  std::vector<std::vector<float>> values;  // one column per name
  std::vector<std::vector<FieldStatus>> status;  // one column per name
  std::size_t placed = 0;          // sites with a position
  // Each line's parameters as columns, where asked for (empty: not): TMAX and PER or BALL.
  std::vector<std::string> parameter_names;
  std::vector<std::vector<float>> parameters;  // one column per name
};

// Reads the result file in one pass.
GeoSites read_geo_sites(const std::string& path, bool swap);

}  // namespace plot
