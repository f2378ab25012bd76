// The web server of gst-plot serve: its routes, its limits and its life from start to a
// stop by signal.
#include <httplib.h>
#include <sys/socket.h>
#include <malloc.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include "io/platform.h"
#include "plot/curve_marks.h"
#include "plot/curve_plot.h"
#include "plot/path_parts.h"
#include "serve/assets.h"
#include "serve/connection.h"
#include "serve/request_head.h"
#include "serve/request_values.h"
#include "tools/json_string.h"
#include "serve/served_map.h"
#include "serve/served_server.h"
#include "serve/stop_signals.h"
#include "plot/serve_request.h"
#include "plot/line_kinds.h"
#include "serve/site_blocks.h"
#include "tools/failure.h"
#include "tools/numbers.h"

namespace plot {
namespace serve {
namespace {

// Requests answered at once: site queries and the description, and the rest (tiles,
// views, files); more wait their turn, their connections held by the event loop.
constexpr Workers kWorkers{2, 8};
constexpr int kBacklog = SOMAXCONN;          // connections waiting to be accepted (the kernel may cap it)
constexpr std::size_t kKeepAliveRequests = 1000;  // on one connection; the last answer says it closes
constexpr std::size_t kMaxTarget = 2048;     // bytes of a request's path and query
constexpr std::size_t kMaxParams = 8;
constexpr std::size_t kMaxPayload = 1024;    // every request is a GET, without a body
constexpr time_t kReadTimeout = 5, kWriteTimeout = 10, kKeepAlive = 2;
// A request's line and headers arrive within this time after its first byte, and within
// this size.
constexpr ArrivalLimits kArrival{std::chrono::seconds(5), 64 * 1024, 64};
constexpr int kViewZoomBeyond = 4;           // a view may be this many zooms deeper than a tile
constexpr long kMinCurveSide = 120, kMaxCurveSide = 2400;  // pixels of a block's curves drawn for the page
constexpr double kMinCurveFont = 10;         // pixels of its text, drawn a point a pixel

// A request refused: its status and one line saying why.
struct Refusal {
  int status;
  std::string what;
};

void answer_text(httplib::Response& res, int status, const std::string& line) {
  res.status = status;
  res.set_content(line + "\n", "text/plain; charset=utf-8");
}

const char* status_text(int status) {
  switch (status) {
    case 400: return "bad request";
    case 403: return "forbidden";
    case 404: return "not found";
    case 405: return "only GET is served";
    case 413: return "request body too large";
    case 414: return "request target too long";
    case 431: return "request headers too large";
    default: return status < 500 ? "refused" : "server error";
  }
}

// The query value of that name, or a refusal naming it.
std::string param(const httplib::Request& req, const char* name) {
  if (!req.has_param(name)) throw Refusal{400, std::string("missing ") + name};
  return req.get_param_value(name);
}

double real(const httplib::Request& req, const char* name) {
  const std::optional<double> v = parse_real(param(req, name));
  if (!v) throw Refusal{400, std::string(name) + " is not a number"};
  return *v;
}

long whole(const httplib::Request& req, const char* name, long lo, long hi) {
  const std::optional<long> v = parse_whole_in(param(req, name), lo, hi);
  if (!v) throw Refusal{400, std::string(name) + " is not a whole number from " + std::to_string(lo) + " to " + std::to_string(hi)};
  return *v;
}

// How the page writes coordinates: the axes' labels, and degrees with their hemispheres
// in a geographic CRS, else the CRS's unit.
std::string axes_json(const ServedMap& m) {
  const AxisText t = m.axis_text();
  // Built by append: GCC 12 at -O3 flags the sum with a false -Wrestrict.
  auto pair = [](const std::array<std::string, 2>& h) {
    std::string j = "[";
    j.append(tools::json_string(h[0])).append(",").append(tools::json_string(h[1])).append("]");
    return j;
  };
  return "\"xLabel\":" + tools::json_string(t.x_label) + ",\"yLabel\":" + tools::json_string(t.y_label) +
         ",\"geographic\":" + (m.crs().geographic ? "true" : "false") + ",\"unit\":" + tools::json_string(m.crs().geographic ? "" : m.crs().units) +
         ",\"xHemisphere\":" + pair(t.x_hemisphere) + ",\"yHemisphere\":" + pair(t.y_hemisphere);
}

// The columns of the line whose values are lower bounds, separated by blanks.
std::string lower_bound_columns(const LineKinds& k, long line) {
  std::string names;
  const auto n = static_cast<std::size_t>(line);
  for (std::size_t c = 2; c < k.program->columns.size(); ++c)
    if (k.kind(n, c) == tables::ValueKind::lower_bound) names.append(names.empty() ? "" : " ").append(k.program->columns[c].name);
  return names;
}

std::string info_json(const Served& s) {
  const ServedMap& m = s.map;
  const World& w = m.world();
  const MapData& d = m.data();
  char geo[512];
  std::snprintf(geo, sizeof geo,
                "\"transformation\":[%.17g,%.17g,%.17g,%.17g],\"bounds\":[[%.17g,%.17g],[%.17g,%.17g]],"
                "\"maxZoom\":%d,\"tileSize\":%d",
                w.sx, -w.x0 * w.sx, -w.sy, w.y1 * w.sy, w.extent.y0, w.extent.x0, w.extent.y1, w.extent.x1, m.max_zoom(),
                kTileSize);
  std::string j = "{\"title\":" + tools::json_string(m.title()) + ",\"value\":" + tools::json_string(value_name(d.value)) +
                  ",\"lines\":" + std::to_string(d.lines) + ",\"sites\":" + std::to_string(d.x.size()) +
                  ",\"x\":" + tools::json_string(m.swap() ? "AF" : "AL") + ",\"y\":" + tools::json_string(m.swap() ? "AL" : "AF") + "," + geo +
                  "," + axes_json(m);
  if (s.kinds) j += ",\"parameters\":" + tools::json_string(parameters_text(*s.kinds));
  if (s.blocks) {
    const tables::Description& p = s.blocks->program();
    j += ",\"control\":" + tools::json_string(base_name(s.blocks->control())) + ",\"parameter\":" + tools::json_string(p.parameter_names[1]) +
         ",\"parameterValue\":" + tools::json_string(number(s.blocks->parameter()));
  }
  return j + "}";
}

// The sites of the pointer's pixel: how many, and the least and greatest of their values
// as the result file writes them (none without a value).
std::string pixel_json(const ServedMap& m, const PixelSites& p) {
  std::string j = "\"sites\":" + std::to_string(p.sites);
  if (p.values == 0) return j;
  const char* format = m.data().value == MapValue::T ? "%.0f" : "%.4f";
  char lo[64], hi[64];
  std::snprintf(lo, sizeof lo, format, static_cast<double>(p.lo));
  std::snprintf(hi, sizeof hi, format, static_cast<double>(p.hi));
  return j + ",\"min\":" + tools::json_string(lo) + ",\"max\":" + tools::json_string(hi);
}

// The block of the request's site, with the request's parameter if it gives one.
SiteBlock block_of(const Served& s, const httplib::Request& req) {
  if (!s.blocks) throw Refusal{404, "no control file given (--control)"};
  const long line = whole(req, "line", 1, s.map.data().lines);
  const long site = s.map.site_of_line(line);
  if (site < 0) throw Refusal{404, "line " + std::to_string(line) + " has no position"};
  std::optional<float> p;
  if (req.has_param("p")) {
    const std::string text = req.get_param_value("p");
    p = text.size() <= 40 ? tools::parse_decimal(text) : std::nullopt;
    if (!p) throw Refusal{400, std::string(s.blocks->program().parameter_names[1]) + " is not a number"};
  }
  const auto i = static_cast<std::size_t>(site);
  const MapData& d = s.map.data();
  const float AF = s.map.swap() ? d.x[i] : d.y[i], AL = s.map.swap() ? d.y[i] : d.x[i];
  return s.blocks->find(line, AF, AL, p);
}

// The rectangle of a view request, refused when it is empty, inverted or of an absurd size.
Rect view_rect(const Served& s, const httplib::Request& req) {
  const Rect r{real(req, "x0"), real(req, "x1"), real(req, "y0"), real(req, "y1")};
  const Rect& e = s.map.world().extent;
  const double deepest = std::ldexp(1.0, s.map.max_zoom() + kViewZoomBeyond);
  const double ex = e.x1 - e.x0, ey = e.y1 - e.y0;
  if (!(r.x1 > r.x0 && r.y1 > r.y0)) throw Refusal{400, "a view needs x0 < x1 and y0 < y1"};
  if (r.x1 - r.x0 < ex / deepest || r.y1 - r.y0 < ey / deepest || r.x1 - r.x0 > 64 * ex || r.y1 - r.y0 > 64 * ey ||
      r.x1 < e.x0 - 64 * ex || r.x0 > e.x1 + 64 * ex || r.y1 < e.y0 - 64 * ey || r.y0 > e.y1 + 64 * ey)
    throw Refusal{400, "the view is far from the map's size or place"};
  return r;
}

// The figure of a block's curves at the size the page shows it (w by h pixels, default
// the picture's own), its text no smaller than the page can read.
FigureStyle curve_figure(const httplib::Request& req) {
  FigureStyle f;
  if (!req.has_param("w") && !req.has_param("h")) return f;
  f.width = static_cast<double>(whole(req, "w", kMinCurveSide, kMaxCurveSide));
  f.height = static_cast<double>(whole(req, "h", kMinCurveSide, kMaxCurveSide));
  f.font = std::max(kMinCurveFont, figure_font(f, f.width, f.height, kCurveWidth, kCurveHeight));
  return f;
}

// A failure as the page shows it: one line that names a file by its name alone, not by
// where the server finds it.
std::string page_text(const tools::Failure& f) {
  tools::Failure shown = f;
  if (!f.file.empty()) {
    shown.file = base_name(f.file);
    const std::size_t slash = f.file.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : f.file.substr(0, slash + 1);
    for (std::size_t at; !dir.empty() && (at = shown.what.find(dir)) != std::string::npos;) shown.what.erase(at, dir.size());
  }
  std::string line = tools::failure_text(shown);
  std::replace(line.begin(), line.end(), '\n', ' ');
  return line;
}

// The name without its extension.
std::string stem(const std::string& name) { return name.substr(0, name.rfind('.')); }

// A handler that answers a refusal, or a failure of the reading or computation, in one line.
httplib::Server::Handler guarded(std::function<void(const httplib::Request&, httplib::Response&)> handle) {
  return [handle = std::move(handle)](const httplib::Request& req, httplib::Response& res) {
    try {
      handle(req, res);
    } catch (const Refusal& r) {
      answer_text(res, r.status, r.what);
    } catch (const tools::Failure& f) {
      answer_text(res, 422, page_text(f));
    }
  };
}

void add_routes(httplib::Server& server, const Served& s) {
  const ServedMap& m = s.map;
  server.Get(R"(/tile/(\d{1,10})/(\d{1,10})/(\d{1,10})\.png)", guarded([&m](const httplib::Request& req, httplib::Response& res) {
    const std::optional<long> z = parse_whole_in(req.matches[1].str(), 0, m.max_zoom());
    if (!z) throw Refusal{404, "no zoom " + req.matches[1].str() + "; zooms are 0 to " + std::to_string(m.max_zoom())};
    const long n = 1L << *z;
    const std::optional<long> x = parse_whole_in(req.matches[2].str(), 0, n - 1), y = parse_whole_in(req.matches[3].str(), 0, n - 1);
    if (!x || !y) throw Refusal{404, "no such tile at zoom " + std::to_string(*z)};
    res.set_content(m.tile(static_cast<int>(*z), static_cast<int>(*x), static_cast<int>(*y)), "image/png");
  }));
  server.Get("/info", guarded([&s](const httplib::Request&, httplib::Response& res) { res.set_content(info_json(s), "application/json"); }));
  server.Get("/site", guarded([&s, &m](const httplib::Request& req, httplib::Response& res) {
    const double x = real(req, "x"), y = real(req, "y");
    const int z = static_cast<int>(whole(req, "z", 0, m.max_zoom()));
    const long site = m.site_at(x, y, z);
    const std::string pixel = pixel_json(m, m.pixel_at(x, y, z));
    if (site < 0) return res.set_content("{\"line\":0," + pixel + "}", "application/json");
    const long line = m.line_of(static_cast<std::size_t>(site));
    res.set_content("{\"line\":" + std::to_string(line) + ",\"text\":" + tools::json_string(m.line_text(line)) +
                        (s.kinds ? ",\"lowerBounds\":" + tools::json_string(lower_bound_columns(*s.kinds, line)) : std::string()) + "," + pixel + "}",
                    "application/json");
  }));
  server.Get("/block", guarded([&s](const httplib::Request& req, httplib::Response& res) {
    const SiteBlock b = block_of(s, req);
    res.set_content("{\"table\":" + tools::json_string(base_name(b.table)) + ",\"block\":" + std::to_string(b.block.number) +
                        ",\"parameter\":" + tools::json_string(number(b.curves->parameter(1))) + ",\"record\":" + tools::json_string(b.record) + "}",
                    "application/json");
  }));
  server.Get("/curve.svg", guarded([&s](const httplib::Request& req, httplib::Response& res) {
    const SiteBlock b = block_of(s, req);
    const std::string control = s.blocks->control();
    const FigureStyle fig = curve_figure(req);
    style_curves(*b.curves, fig);  // the block's own curves, made for this request
    const int w = fig.width > 0 ? static_cast<int>(fig.width) : kCurveWidth, h = fig.height > 0 ? static_cast<int>(fig.height) : kCurveHeight;
    res.set_content(render_bytes(Format::svg, w, h,
                                 [&](cairo_t* cr) { draw_block_curves(cr, b.block, *b.curves, block_title(b.table, b.block), control, fig); }),
                    "image/svg+xml");
  }));
  server.Get(R"(/view\.(png|svg|pdf))", guarded([&s](const httplib::Request& req, httplib::Response& res) {
    const Format f = *drawing_format(req.path);
    const char* type = f == Format::png ? "image/png" : f == Format::svg ? "image/svg+xml" : "application/pdf";
    res.set_content(s.map.view(f, view_rect(s, req)), type);
    res.set_header("Content-Disposition", "attachment; filename=\"" + stem(s.result_name) + "-view." + lower_extension(req.path) + "\"");
  }));
  server.Get("/legend.png", guarded([&m](const httplib::Request&, httplib::Response& res) { res.set_content(m.legend(), "image/png"); }));
  server.Get(R"(/[a-z.]{0,20})", [](const httplib::Request& req, httplib::Response& res) {
    const Asset* a = find_asset(req.path);
    if (!a) return answer_text(res, 404, "not found");
    const std::string type = a->type;
    res.set_content(reinterpret_cast<const char*>(a->data), a->size, type.starts_with("text/") ? (type + "; charset=utf-8").c_str() : a->type);
  });
}

void add_limits(httplib::Server& server, const Askers& askers) {
  server.set_payload_max_length(kMaxPayload);
  server.set_read_timeout(kReadTimeout, 0);
  server.set_write_timeout(kWriteTimeout, 0);
  server.set_keep_alive_timeout(kKeepAlive);
  server.set_keep_alive_max_count(kKeepAliveRequests);
  // SO_REUSEADDR alone: a port another server listens on is refused, not shared.
  server.set_socket_options([](socket_t sock) {
    const int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  server.set_pre_routing_handler([askers](const httplib::Request& req, httplib::Response& res) {
    if (askers.loopback_only && !names_loopback(req.get_header_value("Host"), askers.port))
      return answer_text(res, 403, "this server answers only requests for 127.0.0.1:" + std::to_string(askers.port) + " or localhost:" +
                                       std::to_string(askers.port)),
             httplib::Server::HandlerResponse::Handled;
    if (req.target.size() > kMaxTarget) return answer_text(res, 414, status_text(414)), httplib::Server::HandlerResponse::Handled;
    if (req.method != "GET" && req.method != "HEAD") return answer_text(res, 405, status_text(405)), httplib::Server::HandlerResponse::Handled;
    if (carries_body(req)) return answer_text(res, 400, "a " + req.method + " request carries no body"), httplib::Server::HandlerResponse::Handled;
    if (req.params.size() > kMaxParams) return answer_text(res, 400, "too many query values"), httplib::Server::HandlerResponse::Handled;
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (res.body.empty()) answer_text(res, res.status, status_text(res.status));
  });
  server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    answer_text(res, 500, status_text(500));
  });
}

}  // namespace

std::unique_ptr<BoundedServer> make_server(const Served& served, const Askers& askers) {
  auto server = std::make_unique<BoundedServer>(kArrival, kWorkers, io::platform());
  add_limits(*server, askers);
  add_routes(*server, served);
  return server;
}

namespace {

// The address to open, an IPv6 one in brackets.
std::string url(const std::string& host, int port) {
  const std::string h = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  return "http://" + h + ":" + std::to_string(port) + "/";
}

}  // namespace
}  // namespace serve

void serve_result(const ServeRequest& request) {
  using namespace serve;
  const ServedMap map(request);
  std::optional<SiteBlocks> blocks;
  const std::optional<LineKinds> kinds =
      line_kinds_of(io::platform(), request.result_file, {request.control, request.tables, request.program});
  if (request.control) blocks.emplace(io::platform(), *request.control, request.tables, request.program, kinds->run);
  const Served served{map, blocks, base_name(request.result_file), kinds ? &*kinds : nullptr};

  // Each thread of the pool would keep an arena of its own, holding the memory of the
  // largest picture it drew; two arenas keep the server's memory near that of one map.
  mallopt(M_ARENA_MAX, 2);
  int port = request.port;
  const std::unique_ptr<BoundedServer> bounded = make_server(served, Askers{is_loopback(request.bind), port});
  BoundedServer& server = *bounded;

  // SIGINT and SIGTERM, blocked in every thread (the pool's inherit the mask), are taken
  // by one thread that stops the server; SIGUSR1 ends that thread when the server stops
  // of itself.
  const sigset_t stops = stop_signals();
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &stops, &before);
  struct Unblock {
    sigset_t& mask;
    ~Unblock() { pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
  } unblock{before};

  if (port == 0) port = server.bind_to_any_port(request.bind);
  else if (!server.bind_to_port(request.bind, port)) port = -1;
  if (port < 0) tools::fail("cannot listen on " + url(request.bind, request.port) + " (address in use, or not this machine's)");
  if (!server.widen_backlog(kBacklog)) tools::fail("cannot listen on " + url(request.bind, port) + ": " + std::strerror(errno));
  const std::string hello = "gst-plot: serving " + base_name(request.result_file) + " at " + url(request.bind, port) +
                            " (" + std::to_string(map.data().x.size()) + " sites; Ctrl-C stops)\n";
  io::platform().write_stdout(hello);

  std::atomic<bool> listening_done{false}, stop_asked{false};
  std::thread stopper([&] {
    int sig = 0;
    sigwait(&stops, &sig);
    if (sig == SIGUSR1) return;
    stop_asked = true;
    // A stop before the server runs is lost; ask until it has stopped.
    while (!listening_done) {
      server.stop();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  server.run();
  listening_done = true;
  if (!stop_asked) pthread_kill(stopper.native_handle(), SIGUSR1);
  stopper.join();
}

}  // namespace plot
