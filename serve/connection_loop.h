#pragma once
// The event loop that reads gst-plot serve's connections: one thread waits on every open
// connection at once (epoll) and gathers each request's line and headers, bound in time
// and size, checks them strictly (check_head) and hands a whole request on; a connection
// that sends slowly or nothing holds no thread, only its few bytes. A request that does
// not arrive in time is answered 408, one too large 431, one refused by the check 400,
// all by the loop itself; a connection idle between requests is closed.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace plot::serve {

using Clock = std::chrono::steady_clock;

struct ArrivalLimits {
  std::chrono::milliseconds time;  // from a request's first byte to the end of its headers
  std::size_t bytes;               // of its request line and headers
  std::size_t headers;
};

// A connection and what the loop has read from it.
struct Connection {
  enum class Phase { idle, arriving, lingering };

  int sock = -1;
  std::string in;          // bytes received; those from pos not yet handed on
  std::size_t pos = 0;
  std::string head;        // the request handed on: its line and headers, checked and cleaned
  std::size_t served = 0;  // requests answered on it
  bool ended = false;      // the client has sent its end
  // The loop's own: where the connection is, until when, and how far its head is read.
  Phase phase = Phase::idle;
  Clock::time_point deadline{};
  std::size_t scanned = 0, lines = 0;
  std::string out;         // a refusal not yet sent
  bool watched = false;
};

// What becomes of a connection after its request was answered.
enum class After { next, linger, close };

class ConnectionLoop {
 public:
  // Takes a connection whose request arrived whole (in `head`); it must come back by
  // give_back. Called on the loop's thread.
  using Dispatch = std::function<void(std::unique_ptr<Connection>)>;

  // `idle`: how long a connection may wait for its next request; `max_open`: the most
  // connections open at once (more wait in the listening socket's backlog).
  ConnectionLoop(ArrivalLimits limits, Clock::duration idle, std::size_t max_open, Dispatch dispatch);
  ~ConnectionLoop();
  ConnectionLoop(const ConnectionLoop&) = delete;
  ConnectionLoop& operator=(const ConnectionLoop&) = delete;

  // Takes a connected socket to read (before run, or on the loop's thread).
  void add(int sock);
  // Runs the loop until stop, accepting connections on the listening socket; with
  // `listening` -1, until no connection is left.
  void run(int listening);
  // Ends run soon; from any thread. Connections given back later are closed.
  void stop();
  // Hands a connection back after its request was answered; from any thread.
  void give_back(std::unique_ptr<Connection> c, After after);

 private:
  void accept_all();
  void take_returned();
  void on_ready(Connection& c, unsigned events);
  void progress(Connection& c);
  void take_head(Connection& c, std::size_t end);
  void refuse(Connection& c, int status, const char* reason, const std::string& line);
  void send_out(Connection& c);
  void linger(Connection& c);
  void watch(Connection& c, unsigned events);
  void close(Connection& c);
  void expire(Clock::time_point now);
  Clock::time_point next_deadline() const;

  const ArrivalLimits limits_;
  const Clock::duration idle_;
  const std::size_t max_open_;
  const Dispatch dispatch_;
  int epoll_ = -1, wake_ = -1, listening_ = -1;
  bool accepting_ = false;
  std::unordered_map<int, std::unique_ptr<Connection>> open_;  // read by the loop
  std::vector<int> closing_;                                  // closed in this round, freed after it
  std::size_t away_ = 0;                                      // with the workers

  std::mutex mutex_;  // guards what follows
  std::vector<std::pair<std::unique_ptr<Connection>, After>> returned_;
  bool stopped_ = false;
};

}  // namespace plot::serve
