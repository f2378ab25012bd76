#include "serve/connection.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace plot::serve {
namespace {

// The longest a wait goes without looking whether the server is stopping.
constexpr auto kStopCheck = std::chrono::milliseconds(100);
// Descriptors kept for what is not a connection: files read, the loop's own, the
// listening socket.
constexpr rlim_t kOtherFiles = 64;
// Connections open at once, at most: each may hold a request's head being gathered (64 kB
// at most), so this bounds their memory; more wait in the listening socket's backlog.
constexpr std::size_t kMaxOpen = 1024;

// The connection's socket as httplib reads a request from it and writes the answer to it:
// first the head the loop read and checked, then the bytes after it, then the socket.
class ConnectionStream final : public httplib::Stream {
 public:
  ConnectionStream(Connection& c, Clock::duration read_timeout, Clock::duration write_timeout, const std::atomic<bool>& stopping)
      : c_(c), read_timeout_(read_timeout), write_timeout_(write_timeout), stopping_(stopping) {}

  void arrived() { arriving_ = false; }
  // Whether httplib stopped before it had read the whole head (it refused the request).
  bool arriving() const { return arriving_; }

  bool is_readable() const override { return head_pos_ < c_.head.size() || c_.pos < c_.in.size() || wait(POLLIN, Clock::now() + read_timeout_); }
  bool is_writable() const override { return wait(POLLOUT, Clock::now() + write_timeout_); }

  ssize_t read(char* ptr, size_t size) override {
    if (head_pos_ < c_.head.size()) return take(c_.head, head_pos_, ptr, size);
    const Clock::time_point until = Clock::now() + read_timeout_;
    while (c_.pos == c_.in.size()) {
      if (c_.ended || !wait(POLLIN, until)) return c_.ended ? 0 : -1;
      c_.in.clear(), c_.pos = 0;
      char chunk[4096];
      const ssize_t n = ::recv(c_.sock, chunk, sizeof chunk, MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (n == 0) c_.ended = true;
      if (n <= 0) return n;
      c_.in.append(chunk, static_cast<std::size_t>(n));
    }
    return take(c_.in, c_.pos, ptr, size);
  }

  ssize_t write(const char* ptr, size_t size) override {
    for (;;) {
      if (!wait(POLLOUT, Clock::now() + write_timeout_)) return -1;
      const ssize_t n = ::send(c_.sock, ptr, size, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n >= 0 || (errno != EAGAIN && errno != EINTR)) return n;
    }
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { address(getpeername, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { address(getsockname, ip, port); }
  socket_t socket() const override { return c_.sock; }

 private:
  static ssize_t take(const std::string& from, std::size_t& at, char* ptr, std::size_t size) {
    const std::size_t n = std::min(size, from.size() - at);
    std::memcpy(ptr, from.data() + at, n);
    at += n;
    return static_cast<ssize_t>(n);
  }

  // Waits for the socket to be ready for the events until the time, in steps that look
  // whether the server is stopping; false on a timeout or a stop.
  bool wait(short events, Clock::time_point until) const {
    for (;;) {
      if (stopping_) return false;
      const Clock::time_point now = Clock::now();
      if (now >= until) return false;
      const auto step = std::chrono::ceil<std::chrono::milliseconds>(std::min<Clock::duration>(until - now, kStopCheck));
      pollfd p{c_.sock, events, 0};
      const int r = ::poll(&p, 1, static_cast<int>(step.count()));
      if (r > 0) return true;  // an error or hang-up shows in the read or write that follows
      if (r < 0 && errno != EINTR) return false;
    }
  }

  void address(int (*get)(int, sockaddr*, socklen_t*), std::string& ip, int& port) const {
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    ip.clear();
    port = -1;
    if (get(c_.sock, reinterpret_cast<sockaddr*>(&a), &len) != 0) return;
    char host[NI_MAXHOST], serv[NI_MAXSERV];
    if (getnameinfo(reinterpret_cast<sockaddr*>(&a), len, host, sizeof host, serv, sizeof serv, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
      return;
    ip = host;
    port = std::atoi(serv);
  }

  Connection& c_;
  const Clock::duration read_timeout_, write_timeout_;
  const std::atomic<bool>& stopping_;
  std::size_t head_pos_ = 0;  // of the head, handed on
  bool arriving_ = true;
};

Clock::duration seconds(time_t sec, time_t usec) { return std::chrono::seconds(sec) + std::chrono::microseconds(usec); }

// The most connections open at once: kMaxOpen, or what the process may open less what
// else it needs.
std::size_t open_bound() {
  rlimit r{};
  if (::getrlimit(RLIMIT_NOFILE, &r) != 0 || r.rlim_cur == RLIM_INFINITY) return kMaxOpen;
  const rlim_t files = r.rlim_cur > 2 * kOtherFiles ? r.rlim_cur - kOtherFiles : r.rlim_cur / 2;
  return std::min<std::size_t>(kMaxOpen, static_cast<std::size_t>(files));
}

// The pool of workers, each working on the platform it is handed, that answers what the
// loop hands it and gives each connection back.
class Pool {
 public:
  Pool(std::size_t threads, io::Platform& platform) : pool_(threads), platform_(platform) {}
  ~Pool() { pool_.shutdown(); }
  template <class F>
  void enqueue(F f) { pool_.enqueue(io::run_on(platform_, std::move(f))); }

 private:
  httplib::ThreadPool pool_;
  io::Platform& platform_;
};

}  // namespace

bool carries_body(const httplib::Request& req) {
  if (req.has_header("Transfer-Encoding")) return true;
  if (!req.has_header("Content-Length")) return false;
  const std::string n = req.get_header_value("Content-Length");
  return n.empty() || n.find_first_not_of('0') != std::string::npos;
}

bool asks_quick(std::string_view head) {
  const std::size_t space = head.find(' ');
  if (space == std::string_view::npos) return false;
  const std::string_view target = head.substr(space + 1);
  for (std::string_view path : {"/site", "/info"})
    if (target.starts_with(path) && target.size() > path.size() && (target[path.size()] == '?' || target[path.size()] == ' ')) return true;
  return false;
}

bool BoundedServer::widen_backlog(int backlog) {
  // On Linux, listen on a listening socket sets its backlog anew.
  return svr_sock_ != INVALID_SOCKET && ::listen(svr_sock_, backlog) == 0;
}

Clock::duration BoundedServer::read_timeout() const { return seconds(read_timeout_sec_, read_timeout_usec_); }
Clock::duration BoundedServer::write_timeout() const { return seconds(write_timeout_sec_, write_timeout_usec_); }

After BoundedServer::answer(Connection& c) {
  if (stopping_) return After::close;
  ConnectionStream strm(c, read_timeout(), write_timeout(), stopping_);
  bool closed = false, unread = false;
  const bool last = c.served + 1 >= keep_alive_max_count_;
  const bool ok = process_request(strm, last, closed, [&](httplib::Request& req) {
    strm.arrived();
    // Answers go uncompressed: httplib's brotli, at its slowest setting, took 0.65 s for
    // leaflet.js and 0.19 s for a block's curves, where the bytes cost next to nothing.
    req.headers.erase("Accept-Encoding");
    // What follows the headers of a request with a body is that body, not a next
    // request: the answer ends the connection, and no 100 Continue asks for the body.
    if (carries_body(req)) {
      closed = unread = true;
      req.headers.erase("Expect");
      req.headers.erase("Connection");
      req.set_header("Connection", "close");
    }
  });
  ++c.served;
  // A request httplib refused before its headers were read whole (its target too long)
  // leaves the rest of it unread: it is the last.
  if (unread || strm.arriving()) return After::linger;
  return ok && !closed ? After::next : After::close;
}

void BoundedServer::run() {
  ::fcntl(svr_sock_, F_SETFL, ::fcntl(svr_sock_, F_GETFL) | O_NONBLOCK);
  // The pools end before the loop: their last tasks give their connections back to it.
  std::optional<Pool> quick, others;
  ConnectionLoop loop(limits_, std::chrono::seconds(keep_alive_timeout_sec_), open_bound(), [&](std::unique_ptr<Connection> c) {
    Pool& pool = asks_quick(c->head) ? *quick : *others;
    Connection* away = c.release();  // the pool's tasks are copied: they carry the connection bare
    pool.enqueue([this, &loop, away] {
      std::unique_ptr<Connection> mine(away);
      const After after = answer(*mine);
      loop.give_back(std::move(mine), after);
    });
  });
  quick.emplace(workers_.quick, platform_);
  others.emplace(workers_.others, platform_);
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    loop_ = &loop;
  }
  loop.run(svr_sock_);
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    loop_ = nullptr;
  }
  loop.stop();  // what the workers give back from now on is closed
  quick.reset();
  others.reset();
}

void BoundedServer::stop() {
  const std::lock_guard<std::mutex> lock(mutex_);
  stopping_ = true;
  if (loop_) loop_->stop();
}

void BoundedServer::serve_connection(socket_t sock) {
  ::fcntl(sock, F_SETFL, ::fcntl(sock, F_GETFL) | O_NONBLOCK);
  ConnectionLoop* self = nullptr;
  ConnectionLoop loop(limits_, std::chrono::seconds(keep_alive_timeout_sec_), 1, [&](std::unique_ptr<Connection> c) {
    const After after = answer(*c);
    self->give_back(std::move(c), after);
  });
  self = &loop;
  loop.add(sock);
  loop.run(-1);
}

}  // namespace plot::serve
