/*
 * Chooses a font size and line breaks that keep a text within a width, and draws the result.
 * fit_text measures on the given context and restores its state; fit_text_in repeats that at
 * smaller sizes until the height fits too. draw_fitted_text then draws the stored lines, and needs
 * the same bold flag as the fit because FittedText does not hold it.
 */
#include "plot/text_fit.h"

#include <algorithm>
#include <cassert>

namespace plot {
namespace {

std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    const std::size_t start = i;
    while (i < text.size() && text[i] != ' ') ++i;
    if (i > start) words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

// The words in greedy lines no wider than the room at the current font.
std::vector<std::string> wrapped(cairo_t* cr, const std::vector<std::string>& words, double room) {
  std::vector<std::string> lines;
  for (const std::string& w : words) {
    // The first word opens a line whatever its width, so a line can still be too wide; fit_text
    // shrinks the font for that.
    if (!lines.empty() && text_width(cr, lines.back() + " " + w) <= room) lines.back() += " " + w;
    else lines.push_back(w);
  }
  return lines;
}

}  // namespace

void unhinted_metrics(cairo_t* cr) {
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_get_font_options(cr, options);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
}

double text_width(cairo_t* cr, std::string_view text) {
  // cairo takes a NUL-terminated string, which a string_view need not be.
  const std::string s(text);
  cairo_text_extents_t te;
  cairo_text_extents(cr, s.c_str(), &te);
  // The ink may reach past the advance (italic, bold ends); the wider of the two counts.
  return std::max(te.x_advance, te.x_bearing + te.width);
}

FittedText fit_text(cairo_t* cr, std::string_view text, double room, double size, bool bold) {
  assert(size > 0 && "a font size above 0");
  FittedText t;
  cairo_save(cr);
  unhinted_metrics(cr);
  use_font(cr, size, bold);
  const double full = text_width(cr, text);
  // A room of 0 or less sets no limit: the text stays on one line at full size.
  if (full <= room || room <= 0) {
    t.lines = {std::string(text)};
    t.size = size;
  } else if (full * kMinShrink <= room) {
    t.lines = {std::string(text)};
    // A text 110 wide at size 10 in a room of 100 would be 88 at the smallest shrink, so it fits
    // on one line at 10 * 100 / 110 * 0.995, about 9.05.
    t.size = size * room / full * 0.995;  // hinted advances scale a little unevenly
  } else {
    t.size = size * kMinShrink;
    use_font(cr, t.size, bold);
    t.lines = wrapped(cr, words_of(text), room);
    double widest = 0;
    for (const std::string& l : t.lines) widest = std::max(widest, text_width(cr, l));
    if (widest > room) t.size *= room / widest * 0.995;  // one word alone is wider than the room
  }
  // The size may have changed since the last measurement, so width and line height are taken again
  // at the final one.
  use_font(cr, t.size, bold);
  for (const std::string& l : t.lines) t.width = std::max(t.width, text_width(cr, l));
  cairo_font_extents_t fe;
  cairo_font_extents(cr, &fe);
  t.line_height = fe.height;
  cairo_restore(cr);
  return t;
}

FittedText fit_text_in(cairo_t* cr, std::string_view text, double room, double height, double size, bool bold) {
  FittedText t = fit_text(cr, text, room, size, bold);
  // Each round fits the whole text anew, as a smaller font may need fewer lines. The size stops
  // falling once it is 3 or less, so the result can still be taller than the height; from size 10
  // that takes at most 12 rounds.
  while (t.height() > height && size > 3) {
    size *= 0.9;
    t = fit_text(cr, text, room, size, bold);
  }
  return t;
}

void draw_fitted_text(cairo_t* cr, double x, double y, const FittedText& t, Align h, bool bold) {
  use_font(cr, t.size, bold);
  for (std::size_t i = 0; i < t.lines.size(); ++i)
    draw_text(cr, x, y + t.line_height * static_cast<double>(i), t.lines[i], h, Align::start);
}

}  // namespace plot
