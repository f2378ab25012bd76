#pragma once
// Sites given more than once: lines whose position is that of an earlier line. A map
// shows one value at such a site and a raster keeps one, so the picture and the export
// say how many there are.
#include <cstddef>
#include <span>
#include <string>

namespace plot {

// How many sites repeat the position (x, y) of another one; x and y have one length,
// and a site with a NaN coordinate has no position.
std::size_t repeated_sites(std::span<const float> x, std::span<const float> y);

// Writes "gst-plot: FILE: warning: WHAT" on standard error.
void warn(const std::string& file, const std::string& what);

// "N lines repeat the position of an earlier line" and what became of them.
std::string repeated_text(std::size_t n);

}  // namespace plot
