#pragma once
// gst-plot serve's connections: an event loop (connection_loop.h) reads every connection
// until a request has arrived whole, bound in time and size, and hands it to a worker,
// which answers it through httplib's routes and gives the connection back. Site queries
// and the map's description have workers of their own, so that they never wait behind
// tiles, views or files being drawn or written.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>

#include "io/platform.h"
#include "serve/connection_loop.h"

namespace plot::serve {

// How many workers answer requests: the quick ones (site queries, the description) and
// the others.
struct Workers {
  std::size_t quick, others;
};

// An httplib server whose connections are read by the event loop, with these limits
// besides its own timeouts and keep-alive settings; its workers work on `platform`. A
// request that carries a body is the last of its connection.
class BoundedServer : public httplib::Server {
 public:
  BoundedServer(ArrivalLimits limits, Workers workers, io::Platform& platform) : limits_(limits), workers_(workers), platform_(platform) {}

  // Raises the bound socket's backlog of connections not yet accepted to `backlog` (the
  // kernel caps it at net.core.somaxconn), past httplib's 5, so that a crowd of clients
  // connecting at once waits for no SYN retransmit. False when the socket refuses.
  bool widen_backlog(int backlog);
  // Serves the bound socket's connections until stop.
  void run();
  // Ends run soon, and the waits of requests being answered; from any thread.
  void stop();
  // Serves the connected socket in the calling thread, through the same loop and
  // answering, until it closes; then closes it.
  void serve_connection(socket_t sock);

 private:
  // A worker's part: answers the connection's request, which arrived whole.
  After answer(Connection& c);
  Clock::duration read_timeout() const;
  Clock::duration write_timeout() const;

  const ArrivalLimits limits_;
  const Workers workers_;
  io::Platform& platform_;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;             // guards loop_
  ConnectionLoop* loop_ = nullptr;  // the loop run runs
};

// Whether the request says a body follows its headers (a Content-Length other than 0, or
// a Transfer-Encoding).
bool carries_body(const httplib::Request& req);

// Whether a request's head asks for what the quick workers answer: a site query or the
// map's description.
bool asks_quick(std::string_view head);

}  // namespace plot::serve
