// The page of gst-plot serve: a Leaflet map of the server's tiles in the result file's
// own coordinates, and a panel with the result line of the site under the pointer and
// of the pinned one. Everything shown is drawn or computed by the server.
"use strict";

const $ = (id) => document.getElementById(id);

async function getJson(url) {
  let r;
  try {
    r = await fetch(url);
  } catch (e) {
    throw new Error("the server does not answer (stopped?)");
  }
  if (!r.ok) throw new Error((await r.text()).trim());
  return r.json();
}

// An error as the page shows it: its first line.
function errorLine(err) { return String(err.message || err).split("\n")[0]; }

// One query at a time: a newer one waits for the one running and replaces any waiting.
function latestOnly(run) {
  let running = false, waiting = null;
  return function next(arg) {
    if (running) { waiting = arg; return; }
    running = true;
    run(arg).finally(() => {
      running = false;
      if (waiting !== null) { const a = waiting; waiting = null; next(a); }
    });
  };
}

function start(info) {
  $("title").textContent = info.title;
  $("summary").textContent = info.value + " of " + info.lines + " lines, " + info.sites + " sites placed";
  document.title = info.title + " - gst-plot serve";
  if (info.parameters) $("title").textContent = info.title + " (" + info.parameters + ")";
  const [a, b, c, d] = info.transformation;
  const crs = L.extend({}, L.CRS.Simple, { transformation: new L.Transformation(a, b, c, d) });
  const bounds = L.latLngBounds(info.bounds);
  // Tiles show at once, not faded in: a colour on the page is the colour of the site.
  // Any zoom, not whole ones only: the map opens on the data's extent filling the window.
  const map = L.map("map", { crs: crs, minZoom: 0, maxZoom: info.maxZoom, zoomSnap: 0, attributionControl: false, fadeAnimation: false });
  L.tileLayer("tile/{z}/{x}/{y}.png", {
    tileSize: info.tileSize, minZoom: 0, maxZoom: info.maxZoom, bounds: bounds, noWrap: true, keepBuffer: 1,
  }).addTo(map);
  const fractional = () => map.getContainer().classList.toggle("fractional", map.getZoom() !== Math.round(map.getZoom()));
  map.on("zoomend", fractional);
  map.fitBounds(bounds);
  fractional();
  window.gstMap = map;  // for the page's tests
  gstAxes.attach($("axes"), map, info);

  // The tiles' zoom: the nearest whole one, as the tile layer picks it.
  const site = (ll) => "site?x=" + ll.lng + "&y=" + ll.lat + "&z=" + Math.round(map.getZoom());
  // The hover line: the site's line, and where the pointer's pixel holds several sites
  // (at low zoom), how many and the range of their values.
  function hoverLine(s) {
    const line = s.line ? String(s.line) : "-";
    if (!(s.sites > 1)) return line;
    return line + " (a pixel of " + s.sites + " sites" + (s.min === undefined ? "" : ", " + info.value + " " + s.min + " to " + s.max) + ")";
  }
  function show(prefix, s) {
    $(prefix + "-line").textContent = prefix === "hover" ? hoverLine(s) : s.line ? String(s.line) : "-";
    $(prefix + "-text").textContent = s.line ? s.text + (s.lowerBounds ? "  (lower bound: " + s.lowerBounds + ")" : "") : "";
  }
  const hover = latestOnly((ll) => getJson(site(ll)).then((s) => show("hover", s)).catch(() => {}));
  map.on("mousemove", (e) => {
    $("pointer-at").textContent = gstAxes.pointer(e.latlng, map, info);
    hover(e.latlng);
  });

  let pinned = 0;
  map.on("click", (e) => {
    getJson(site(e.latlng)).then((s) => {
      show("pinned", s);
      pinned = s.line;
      if (info.control && pinned) showBlock("");
    }).catch((err) => { $("pinned-text").textContent = errorLine(err); });
  });

  if (info.control) {
    $("param-name").textContent = info.parameter;
    $("param").value = info.parameterValue;
  }
  // The curves drawn for the box they are shown in, a pixel a point.
  function curveSize() {
    const w = Math.max(180, Math.floor($("curve").parentElement.clientWidth)), h = Math.round(w * 2 / 3);
    $("curve").style.height = h + "px";
    return "&w=" + w + "&h=" + h;
  }
  // The pinned site's block with the parameter p ("": the run's); the box shows the
  // parameter of the line shown.
  function showBlock(p) {
    $("block").hidden = false;
    const q = "line=" + pinned + (p === "" ? "" : "&p=" + encodeURIComponent(p));
    $("record").classList.remove("error");
    getJson("block?" + q).then((b) => {
      $("block-where").textContent = b.table + ", block " + b.block + ", " + info.parameter + " " + b.parameter + " (" + info.control + ")";
      $("record").textContent = b.record === "" ? "(no line written)" : b.record;
      $("param").value = b.parameter;
      $("curve").src = "curve.svg?" + q + curveSize();
    }).catch((err) => {
      $("record").textContent = errorLine(err);
      $("record").classList.add("error");
    });
  }
  $("ask").addEventListener("submit", (e) => {
    e.preventDefault();
    if (pinned) showBlock($("param").value.trim());
  });

  function links() {
    const v = map.getBounds();
    const q = "?x0=" + v.getWest() + "&x1=" + v.getEast() + "&y0=" + v.getSouth() + "&y1=" + v.getNorth();
    for (const f of ["png", "svg", "pdf"]) $("view-" + f).href = "view." + f + q;
  }
  map.on("moveend", links);
  links();
  document.body.dataset.ready = "yes";
}

getJson("info").then(start).catch((err) => { $("summary").textContent = errorLine(err); });
