#pragma once
// gst-plot serve's server with its limits and routes, as the command runs it and as the
// request fuzz target drives it, one connection at a time.
#include <memory>
#include <optional>
#include <string>

#include "plot/line_kinds.h"
#include "serve/connection.h"
#include "serve/served_map.h"
#include "serve/site_blocks.h"

namespace plot::serve {

// The server's state: the map and, with a control file, the sites' blocks.
struct Served {
  const ServedMap& map;
  const std::optional<SiteBlocks>& blocks;
  std::string result_name;
  const LineKinds* kinds;  // of the result's lines, where the tables or a record tell them; else null
};

// Who may ask: with `loopback_only`, requests whose Host names the loopback address or
// localhost at the port, so that a page the user visits cannot reach the server under a
// name of its own (DNS rebinding).
struct Askers {
  bool loopback_only;
  const int& port;  // the port listened on, known once bound
};

// A server with the limits of gst-plot serve and its routes over `served`, asked by
// `askers`; both must outlive it. Its pool's threads work on the calling thread's
// platform.
std::unique_ptr<BoundedServer> make_server(const Served& served, const Askers& askers);

}  // namespace plot::serve
