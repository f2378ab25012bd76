#include "serve/connection.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "serve/request_head.h"

namespace plot::serve {
namespace {

using Clock = std::chrono::steady_clock;

// The longest a wait goes without looking whether the server is stopping.
constexpr auto kStopCheck = std::chrono::milliseconds(100);
// After an answer that left part of the request unread, how long what the client still
// sends is read and dropped, so that closing does not reset the connection before the
// client has read the answer.
constexpr auto kLinger = std::chrono::milliseconds(200);

enum class Wait { ready, timeout, stopped };

// The connection's socket as httplib reads requests from it and writes answers to it,
// through a buffer of its own. A request's line and headers are gathered whole first,
// bound by the request's deadline and counted against its size, then checked strictly
// (check_head) and handed on cleaned; past a bound, or refused, the stream answers the
// refusal itself and fails every later read and write.
class ConnectionStream final : public httplib::Stream {
 public:
  ConnectionStream(int sock, const ArrivalLimits& limits, Clock::duration read_timeout, Clock::duration write_timeout,
                   const std::atomic<socket_t>& listening)
      : sock_(sock), limits_(limits), read_timeout_(read_timeout), write_timeout_(write_timeout), listening_(listening) {}

  // Waits up to `idle` for the first byte of a request; false when none comes or the
  // server stops (a close by the client shows in the read that follows).
  bool await_request(Clock::duration idle) {
    if (pos_ < in_.size()) return true;
    return wait(POLLIN, Clock::now() + idle) == Wait::ready;
  }

  void begin_request() {
    arriving_ = true;
    deadline_ = Clock::now() + limits_.time;
    head_.clear();
    head_pos_ = 0;
  }
  void arrived() { arriving_ = false; }
  bool arriving() const { return arriving_; }

  // Reads and drops what the client still sends, for a moment, after an answer that
  // left part of the request unread.
  void linger() {
    ::shutdown(sock_, SHUT_WR);
    const Clock::time_point until = Clock::now() + kLinger;
    char sink[4096];
    while (wait(POLLIN, until) == Wait::ready && ::recv(sock_, sink, sizeof sink, 0) > 0) {
    }
  }

  bool is_readable() const override { return head_pos_ < head_.size() || pos_ < in_.size() || poll_once(POLLIN, read_timeout_); }
  bool is_writable() const override { return !refused_ && poll_once(POLLOUT, write_timeout_); }

  ssize_t read(char* ptr, size_t size) override {
    if (refused_) return -1;
    if (arriving_ && head_.empty() && !gather_head()) return -1;
    if (head_pos_ < head_.size()) {
      const std::size_t n = std::min(size, head_.size() - head_pos_);
      std::memcpy(ptr, head_.data() + head_pos_, n);
      head_pos_ += n;
      return static_cast<ssize_t>(n);
    }
    if (pos_ == in_.size()) {
      const ssize_t n = receive(Clock::now() + read_timeout_);
      if (n <= 0) return n;
    }
    const std::size_t n = std::min(size, in_.size() - pos_);
    std::memcpy(ptr, in_.data() + pos_, n);
    pos_ += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override { return refused_ ? -1 : send_some(ptr, size); }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { address(getpeername, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { address(getsockname, ip, port); }
  socket_t socket() const override { return sock_; }

 private:
  // Waits for the socket to be ready for the events until the time, in steps that look
  // whether the server is stopping.
  Wait wait(short events, Clock::time_point until) const {
    for (;;) {
      if (listening_ == INVALID_SOCKET) return Wait::stopped;
      const Clock::time_point now = Clock::now();
      if (now >= until) return Wait::timeout;
      const auto step = std::chrono::ceil<std::chrono::milliseconds>(std::min<Clock::duration>(until - now, kStopCheck));
      pollfd p{sock_, events, 0};
      const int r = ::poll(&p, 1, static_cast<int>(step.count()));
      if (r > 0) return Wait::ready;  // an error or hang-up shows in the read or write that follows
      if (r < 0 && errno != EINTR) return Wait::stopped;
    }
  }

  // Receives what the socket holds, up to the time, after the bytes not yet handed on:
  // the count, 0 at the client's end, -1 on a timeout or error.
  ssize_t receive(Clock::time_point until) {
    if (wait(POLLIN, until) != Wait::ready) return -1;
    if (pos_ == in_.size()) in_.clear(), pos_ = 0;
    char chunk[4096];
    ssize_t n;
    do n = ::recv(sock_, chunk, sizeof chunk, 0);
    while (n < 0 && errno == EINTR);
    if (n > 0) in_.append(chunk, static_cast<std::size_t>(n));
    return n;
  }

  // Gathers the request's line and headers within its bounds, and checks them; false,
  // after the refusal is answered, when they do not arrive whole or are refused.
  bool gather_head() {
    std::size_t off = 0, lines = 0;  // bytes after pos_ looked at, and the line ends among them
    for (;;) {
      for (; pos_ + off < in_.size(); ++off) {
        const std::size_t at = pos_ + off;
        if (in_[at] != '\n') continue;
        ++lines;
        // A line end right after another ends the head: LF LF, or LF CR LF.
        if (off >= 1 && in_[at - 1] == '\n') return take_head(at + 1);
        if (off >= 2 && in_[at - 1] == '\r' && in_[at - 2] == '\n') return take_head(at + 1);
      }
      if (off > limits_.bytes || lines > limits_.headers + 2) break;
      const ssize_t n = receive(std::min(deadline_, Clock::now() + read_timeout_));
      if (n < 0 && Clock::now() >= deadline_) {
        refuse(408, "Request Timeout", "the request did not arrive within " + std::to_string(limits_.time.count() / 1000) + " s");
        return false;
      }
      if (n <= 0) return false;
    }
    refuse(431, "Request Header Fields Too Large", "request headers too large");
    return false;
  }

  // The head ends before `end`: checked against the bounds and the rules, then handed on.
  bool take_head(std::size_t end) {
    const std::string_view head(in_.data() + pos_, end - pos_);
    pos_ = end;
    if (head.size() > limits_.bytes || static_cast<std::size_t>(std::count(head.begin(), head.end(), '\n')) > limits_.headers + 2) {
      refuse(431, "Request Header Fields Too Large", "request headers too large");
      return false;
    }
    CheckedHead c = check_head(head);
    if (!c.ok) {
      refuse(400, "Bad Request", c.what);
      return false;
    }
    head_ = std::move(c.cleaned);
    return true;
  }

  bool poll_once(short events, Clock::duration timeout) const { return wait(events, Clock::now() + timeout) == Wait::ready; }

  ssize_t send_some(const char* ptr, std::size_t size) {
    if (wait(POLLOUT, Clock::now() + write_timeout_) != Wait::ready) return -1;
    ssize_t n;
    do n = ::send(sock_, ptr, size, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    return n;
  }

  // Answers the status with one line, and ends the connection's requests.
  void refuse(int status, const char* reason, const std::string& line) {
    const std::string body = line + "\n";
    const std::string answer = "HTTP/1.1 " + std::to_string(status) + " " + reason +
                               "\r\nConnection: close\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                               std::to_string(body.size()) + "\r\n\r\n" + body;
    for (std::size_t done = 0; done < answer.size();) {
      const ssize_t n = send_some(answer.data() + done, answer.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    refused_ = true;
  }

  void address(int (*get)(int, sockaddr*, socklen_t*), std::string& ip, int& port) const {
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    ip.clear();
    port = -1;
    if (get(sock_, reinterpret_cast<sockaddr*>(&a), &len) != 0) return;
    char host[NI_MAXHOST], serv[NI_MAXSERV];
    if (getnameinfo(reinterpret_cast<sockaddr*>(&a), len, host, sizeof host, serv, sizeof serv, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
      return;
    ip = host;
    port = std::atoi(serv);
  }

  const int sock_;
  const ArrivalLimits limits_;
  const Clock::duration read_timeout_, write_timeout_;
  const std::atomic<socket_t>& listening_;
  std::string in_;         // bytes received; those from pos_ not yet handed on
  std::size_t pos_ = 0;
  std::string head_;       // the request's head, checked, being handed on from head_pos_
  std::size_t head_pos_ = 0;
  bool arriving_ = false, refused_ = false;
  Clock::time_point deadline_{};
};

Clock::duration seconds(time_t sec, time_t usec) { return std::chrono::seconds(sec) + std::chrono::microseconds(usec); }

}  // namespace

bool carries_body(const httplib::Request& req) {
  if (req.has_header("Transfer-Encoding")) return true;
  if (!req.has_header("Content-Length")) return false;
  const std::string n = req.get_header_value("Content-Length");
  return n.empty() || n.find_first_not_of('0') != std::string::npos;
}

bool BoundedServer::widen_backlog(int backlog) {
  // On Linux, listen on a listening socket sets its backlog anew.
  return svr_sock_ != INVALID_SOCKET && ::listen(svr_sock_, backlog) == 0;
}

// httplib's own loop over a connection's requests, with the stream above.
bool BoundedServer::process_and_close_socket(socket_t sock) {
  ConnectionStream strm(sock, limits_, seconds(read_timeout_sec_, read_timeout_usec_), seconds(write_timeout_sec_, write_timeout_usec_),
                        svr_sock_);
  bool ok = false, unread = false;
  for (std::size_t left = keep_alive_max_count_; left > 0 && strm.await_request(std::chrono::seconds(keep_alive_timeout_sec_)); --left) {
    strm.begin_request();
    bool closed = false;
    ok = process_request(strm, left == 1, closed, [&](httplib::Request& req) {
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
    // A request refused before its headers were whole (malformed, or its target too
    // long) leaves the rest of it unread: it is the last.
    unread = unread || strm.arriving();
    if (!ok || closed || unread) break;
  }
  if (unread) strm.linger();
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return ok;
}

}  // namespace plot::serve
