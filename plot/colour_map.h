#pragma once
// The colour map of the maps: viridis, perceptually uniform and readable in grey and by
// most colour-blind readers.
namespace plot {

struct Rgb {
  double r, g, b;  // 0 to 1
};

// The colour of t in [0, 1] (clamped): viridis, entry 255 t of its table, linear
// between entries.
Rgb viridis(double t);

// The colour maps a map can take: viridis, magma, inferno and plasma, perceptually
// uniform; cividis, perceptually uniform and the same to readers with a red-green colour
// vision deficiency; coolwarm, diverging from blue through a light grey to red for
// signed values (Moreland's construction in the Msh colour space); RdBu, ColorBrewer's
// diverging red to blue; and each reversed (_r), as the usual plotting tools name them.
enum class ColourMapName {
  viridis, cividis, coolwarm, magma, inferno, plasma, RdBu,
  viridis_r, cividis_r, coolwarm_r, magma_r, inferno_r, plasma_r, RdBu_r
};

// Every colour map by its name ("viridis", "RdBu_r", ...).
struct NamedColourMap {
  const char* name;
  ColourMapName map;
};
inline constexpr NamedColourMap kColourMaps[] = {
    {"viridis", ColourMapName::viridis},     {"cividis", ColourMapName::cividis},     {"coolwarm", ColourMapName::coolwarm},
    {"magma", ColourMapName::magma},         {"inferno", ColourMapName::inferno},     {"plasma", ColourMapName::plasma},
    {"RdBu", ColourMapName::RdBu},           {"viridis_r", ColourMapName::viridis_r}, {"cividis_r", ColourMapName::cividis_r},
    {"coolwarm_r", ColourMapName::coolwarm_r}, {"magma_r", ColourMapName::magma_r},   {"inferno_r", ColourMapName::inferno_r},
    {"plasma_r", ColourMapName::plasma_r},   {"RdBu_r", ColourMapName::RdBu_r}};

// The colour of t in [0, 1] (clamped) on the map.
Rgb colour_of(ColourMapName m, double t);
// Whether the map diverges from its middle.
inline bool diverging(ColourMapName m) {
  return m == ColourMapName::coolwarm || m == ColourMapName::coolwarm_r || m == ColourMapName::RdBu ||
         m == ColourMapName::RdBu_r;
}

// Colours for sites that have no value on the colour scale.
inline constexpr Rgb kNoLevelColour{0.62, 0.62, 0.62};  // the 1.0 marker: no level found
inline constexpr Rgb kStarsColour{0.85, 0.15, 0.15};    // a field of asterisks

}  // namespace plot
