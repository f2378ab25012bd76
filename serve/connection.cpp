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
// through a buffer of its own. While a request arrives, every read is bound by the
// request's deadline and counted against its size; past either, the stream answers the
// refusal itself and fails every later read and write.
class ConnectionStream final : public httplib::Stream {
 public:
  ConnectionStream(int sock, const ArrivalLimits& limits, Clock::duration read_timeout, Clock::duration write_timeout,
                   const std::atomic<socket_t>& listening)
      : sock_(sock), limits_(limits), read_timeout_(read_timeout), write_timeout_(write_timeout), listening_(listening) {}

  // Waits up to `idle` for the first byte of a request; false when none comes or the
  // server stops (a close by the client shows in the read that follows).
  bool await_request(Clock::duration idle) {
    if (pos_ < end_) return true;
    return wait(POLLIN, Clock::now() + idle) == Wait::ready;
  }

  void begin_request() {
    arriving_ = true;
    deadline_ = Clock::now() + limits_.time;
    bytes_ = lines_ = 0;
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

  bool is_readable() const override { return pos_ < end_ || poll_once(POLLIN, read_timeout_); }
  bool is_writable() const override { return !refused_ && poll_once(POLLOUT, write_timeout_); }

  ssize_t read(char* ptr, size_t size) override {
    if (refused_) return -1;
    if (pos_ == end_) {
      const Clock::time_point now = Clock::now();
      const Clock::time_point until = arriving_ ? std::min(deadline_, now + read_timeout_) : now + read_timeout_;
      const Wait w = wait(POLLIN, until);
      if (w == Wait::timeout && arriving_ && Clock::now() >= deadline_)
        refuse(408, "Request Timeout", "the request did not arrive within " + std::to_string(limits_.time.count() / 1000) + " s");
      if (w != Wait::ready) return -1;
      const ssize_t n = ::recv(sock_, buf_, sizeof buf_, 0);
      if (n <= 0) return n;
      pos_ = 0;
      end_ = static_cast<std::size_t>(n);
    }
    const std::size_t n = std::min(size, end_ - pos_);
    if (arriving_) {
      bytes_ += n;
      lines_ += static_cast<std::size_t>(std::count(buf_ + pos_, buf_ + pos_ + n, '\n'));
      // The request line and the blank line that ends the headers are lines too.
      if (bytes_ > limits_.bytes || lines_ > limits_.headers + 2) {
        refuse(431, "Request Header Fields Too Large", "request headers too large");
        return -1;
      }
    }
    std::memcpy(ptr, buf_ + pos_, n);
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
  char buf_[4096];
  std::size_t pos_ = 0, end_ = 0;
  bool arriving_ = false, refused_ = false;
  Clock::time_point deadline_{};
  std::size_t bytes_ = 0, lines_ = 0;
};

Clock::duration seconds(time_t sec, time_t usec) { return std::chrono::seconds(sec) + std::chrono::microseconds(usec); }

}  // namespace

bool carries_body(const httplib::Request& req) {
  if (req.has_header("Transfer-Encoding")) return true;
  if (!req.has_header("Content-Length")) return false;
  const std::string n = req.get_header_value("Content-Length");
  return n.empty() || n.find_first_not_of('0') != std::string::npos;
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
