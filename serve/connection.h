#pragma once
// A connection of gst-plot serve, served by one thread of the pool. Each request must
// arrive whole, its line and headers, within a bound time and size after its first byte:
// a client that trickles its request, or sends headers without end, is answered 408 or
// 431 and cut off, so it can neither keep a thread nor grow the server's memory.
#include <httplib.h>

#include <chrono>
#include <cstddef>

namespace plot::serve {

struct ArrivalLimits {
  std::chrono::milliseconds time;  // from a request's first byte to the end of its headers
  std::size_t bytes;               // of its request line and headers
  std::size_t headers;
};

// An httplib server whose connections keep those limits, besides its own timeouts and
// keep-alive settings. A request that carries a body is the last of its connection.
class BoundedServer : public httplib::Server {
 public:
  explicit BoundedServer(ArrivalLimits limits) : limits_(limits) {}

  // Raises the bound socket's backlog of connections not yet accepted to `backlog` (the
  // kernel caps it at net.core.somaxconn), past httplib's 5, so that a crowd of clients
  // connecting at once waits for no SYN retransmit. False when the socket refuses.
  bool widen_backlog(int backlog);
  // Serves the connected socket in the calling thread as an accepted connection, and
  // closes it. The server must be bound (a connection's waits end when it stops).
  bool serve_connection(socket_t sock) { return process_and_close_socket(sock); }

 private:
  bool process_and_close_socket(socket_t sock) override;

  ArrivalLimits limits_;
};

// Whether the request says a body follows its headers (a Content-Length other than 0, or
// a Transfer-Encoding).
bool carries_body(const httplib::Request& req);

}  // namespace plot::serve
