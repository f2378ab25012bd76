#pragma once
// A projected map's graticule: meridians and parallels at round steps of degrees, as
// lines of the projection, labelled in degrees wherever they meet the frame.
#include <cairo.h>

#include <string>
#include <vector>

#include "plot/axes.h"
#include "plot/geodata.h"
#include "plot/map_plot.h"

namespace plot {

struct GraticuleLine {
  double degrees;  // the meridian's longitude or the parallel's latitude
  bool meridian;
  std::vector<Polyline> parts;  // in the projection; split where a point has no place in it
};

enum class Edge { bottom, left, top, right };

// Where a line of the graticule meets an edge of the frame, at `at` along it (x of the
// bottom and top edges, y of the left and right ones, in picture coordinates).
struct EdgeCrossing {
  double degrees;
  bool meridian;
  Edge edge;
  double at;
};

// A label drawn: its text beside the tick at the crossing, and the box it fills.
struct GraticuleLabel {
  EdgeCrossing crossing;
  std::string text;
  Box box;
};

struct Graticule {
  std::vector<GraticuleLine> lines;
  std::vector<EdgeCrossing> crossings;  // the lines' at every edge of the frame
  std::vector<GraticuleLabel> labels;   // what place_graticule_labels keeps
};

// The meridians and parallels every `step` degrees over what the area shows of the
// projection `to` (a CRS as --projection takes it), or (step 0) each at the finest round
// step whose labels at `font` points along the edge they meet most leave room between
// them, as an axis's ticks do. Their lines bend within `tolerance` (projected units) of
// the true meridians and parallels.
Graticule graticule(const std::string& to, const PlotArea& a, double step, double font, double tolerance);

// How far a label stands off its edge of the frame (a tick and a gap), and the band it
// takes outside it with its line of text and the room it leaves to other text, at
// `font` points.
double label_offset(double font);
double graticule_band(double font);

// The text of a crossing's label: "10°E", "45.5°N", "0°".
std::string graticule_text(const EdgeCrossing& c);

// The widest label of the crossings on the edge at `font` points (0 when none).
double widest_label(const Graticule& g, Edge edge, double font);

// Keeps the crossings' labels, those at the edge each line meets most first, each only
// where its box (outside the frame, beside its tick) lies within the page and leaves
// room to the labels kept and to the boxes to avoid (the frame's other text).
void place_graticule_labels(Graticule& g, const PlotArea& a, double font, const Box& page, const std::vector<Box>& avoid);

// The ticks and labels place_graticule_labels kept.
void draw_graticule_labels(cairo_t* cr, const PlotArea& a, const Graticule& g, double font);

}  // namespace plot
