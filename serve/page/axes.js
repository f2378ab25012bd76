// The map's axes on the page: ticks and labels along its foot and left side in the
// result file's coordinates (degrees east and north in a geographic CRS, the CRS's unit in
// a projected one), redrawn as the map moves, and the pointer's coordinates written alike.
"use strict";

const gstAxes = (() => {
  const SVG = "http://www.w3.org/2000/svg";
  const MIN_GAP_X = 90, MIN_GAP_Y = 50;  // pixels between two labels at least

  // The smallest step of 1, 2 or 5 times a power of ten that is at least `least`.
  function roundStep(least) {
    const p = Math.pow(10, Math.floor(Math.log10(least)));
    for (const m of [1, 2, 5, 10]) if (m * p >= least) return m * p;
    return 10 * p;
  }

  // Decimals that tell apart values `step` apart.
  function decimalsOf(step) { return Math.max(0, Math.min(6, Math.ceil(-Math.log10(step) - 1e-9))); }

  // A coordinate as the map's axes write it: "8.5°E", "0°", "47°N"; a number and the
  // CRS's unit in a projected one.
  function coordinate(v, decimals, hemisphere, unit) {
    const zero = Math.abs(v) < Math.pow(10, -decimals) / 2;
    if (!hemisphere[0]) return (zero ? 0 : v).toFixed(decimals) + (unit ? " " + unit : "");
    if (zero) return (0).toFixed(decimals) + "\u00b0";
    return Math.abs(v).toFixed(decimals) + (v > 0 ? hemisphere[0] : hemisphere[1]);
  }

  function element(name, attributes, text) {
    const e = document.createElementNS(SVG, name);
    for (const [k, v] of Object.entries(attributes)) e.setAttribute(k, v);
    if (text !== undefined) e.textContent = text;
    return e;
  }

  // Draws the axes of the map's view into the svg, which lies over the map's box and
  // its margins; `box`: the map's place in the svg.
  function draw(svg, map, info, box) {
    while (svg.firstChild) svg.removeChild(svg.firstChild);
    const size = map.getSize(), b = map.getBounds();
    const x0 = b.getWest(), x1 = b.getEast(), y0 = b.getSouth(), y1 = b.getNorth();
    svg.appendChild(element("rect", { x: box.left - 0.5, y: box.top - 0.5, width: size.x + 1, height: size.y + 1, class: "frame" }));
    const axes = [
      { lo: x0, hi: x1, pixels: size.x, gap: MIN_GAP_X, hemisphere: info.xHemisphere, cls: "tick-x",
        at: (v) => map.latLngToContainerPoint([y0, v]).x + box.left },
      { lo: y0, hi: y1, pixels: size.y, gap: MIN_GAP_Y, hemisphere: info.yHemisphere, cls: "tick-y",
        at: (v) => map.latLngToContainerPoint([v, x0]).y + box.top },
    ];
    for (const a of axes) {
      const step = roundStep((a.hi - a.lo) * a.gap / a.pixels), decimals = decimalsOf(step);
      for (let k = Math.ceil(a.lo / step); k * step <= a.hi; ++k) {
        const v = k * step, p = a.at(v), text = coordinate(v, decimals, a.hemisphere, info.unit);
        if (a.cls === "tick-x") {
          const y = box.top + size.y;
          svg.appendChild(element("line", { x1: p, x2: p, y1: y, y2: y + 5 }));
          svg.appendChild(element("text", { x: p, y: y + 18, "text-anchor": "middle", class: a.cls }, text));
        } else {
          svg.appendChild(element("line", { x1: box.left - 5, x2: box.left, y1: p, y2: p }));
          svg.appendChild(element("text", { x: box.left - 8, y: p + 4, "text-anchor": "end", class: a.cls }, text));
        }
      }
    }
    const mx = box.left + size.x / 2, my = box.top + size.y / 2;
    svg.appendChild(element("text", { x: mx, y: box.top + size.y + 34, "text-anchor": "middle", class: "label" }, info.xLabel));
    svg.appendChild(element("text", { x: 12, y: my, "text-anchor": "middle", class: "label", transform: "rotate(-90 12 " + my + ")" },
                            info.yLabel));
  }

  // The axes of the map, kept up with its moves and size.
  function attach(svg, map, info) {
    const redraw = () => {
      const m = map.getContainer().getBoundingClientRect(), s = svg.getBoundingClientRect();
      draw(svg, map, info, { left: m.left - s.left, top: m.top - s.top });
    };
    map.on("move zoom resize", redraw);
    redraw();
  }

  // The pointer's place: "47.2512°N 8.5031°E" (y first, as a latitude is said), to the
  // decimals a pixel of the view tells apart; in a projected CRS each axis's name, value
  // and unit.
  function pointer(ll, map, info) {
    const perPixel = (map.getBounds().getEast() - map.getBounds().getWest()) / map.getSize().x;
    const d = Math.min(4, decimalsOf(perPixel));
    const y = coordinate(ll.lat, d, info.yHemisphere, info.unit), x = coordinate(ll.lng, d, info.xHemisphere, info.unit);
    return info.geographic ? y + " " + x : info.y + " " + y + ", " + info.x + " " + x;
  }

  return { attach, pointer, coordinate, roundStep };
})();
