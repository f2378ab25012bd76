// The page of gst-plot serve: a Leaflet map of the server's tiles in the result file's
// own coordinates, and a panel with the result line of the site under the pointer and
// of the pinned one. Everything shown is drawn or computed by the server.
"use strict";

const $ = (id) => document.getElementById(id);

async function getJson(url) {
  const r = await fetch(url);
  if (!r.ok) throw new Error((await r.text()).trim());
  return r.json();
}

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
  const [a, b, c, d] = info.transformation;
  const crs = L.extend({}, L.CRS.Simple, { transformation: new L.Transformation(a, b, c, d) });
  const bounds = L.latLngBounds(info.bounds);
  // Tiles show at once, not faded in: a colour on the page is the colour of the site.
  const map = L.map("map", { crs: crs, minZoom: 0, maxZoom: info.maxZoom, attributionControl: false, fadeAnimation: false });
  L.tileLayer("tile/{z}/{x}/{y}.png", {
    tileSize: info.tileSize, minZoom: 0, maxZoom: info.maxZoom, bounds: bounds, noWrap: true, keepBuffer: 1,
  }).addTo(map);
  map.fitBounds(bounds);
  window.gstMap = map;  // for the page's tests

  const site = (ll) => "site?x=" + ll.lng + "&y=" + ll.lat + "&z=" + map.getZoom();
  // The hover line: the site's line, and where the pointer's pixel holds several sites
  // (at low zoom), how many and the range of their values.
  function hoverLine(s) {
    const line = s.line ? String(s.line) : "-";
    if (!(s.sites > 1)) return line;
    return line + " (a pixel of " + s.sites + " sites" + (s.min === undefined ? "" : ", " + info.value + " " + s.min + " to " + s.max) + ")";
  }
  function show(prefix, s) {
    $(prefix + "-line").textContent = prefix === "hover" ? hoverLine(s) : s.line ? String(s.line) : "-";
    $(prefix + "-text").textContent = s.line ? s.text : "";
  }
  const hover = latestOnly((ll) => getJson(site(ll)).then((s) => show("hover", s)).catch(() => {}));
  map.on("mousemove", (e) => hover(e.latlng));

  let pinned = 0;
  map.on("click", (e) => {
    getJson(site(e.latlng)).then((s) => {
      show("pinned", s);
      pinned = s.line;
      if (info.control && pinned) showBlock("");
    }).catch((err) => { $("pinned-text").textContent = err.message; });
  });

  if (info.control) {
    $("param-name").textContent = info.parameter;
    $("param").value = info.parameterValue;
  }
  function showBlock(p) {
    $("block").hidden = false;
    const q = "line=" + pinned + (p === "" ? "" : "&p=" + encodeURIComponent(p));
    $("record").classList.remove("error");
    getJson("block?" + q).then((b) => {
      $("block-where").textContent = b.table + ", block " + b.block + ", " + info.parameter + " " + b.parameter + " (" + info.control + ")";
      $("record").textContent = b.record === "" ? "(no line written)" : b.record;
      $("curve").src = "curve.svg?" + q;
    }).catch((err) => {
      $("record").textContent = err.message;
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

getJson("info").then(start).catch((err) => { $("summary").textContent = err.message; });
