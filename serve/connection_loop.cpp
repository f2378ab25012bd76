/*
 * Drives each connection through idle, arriving and lingering on one thread, with epoll telling
 * which sockets are ready. Bytes gather in the connection's buffer until a blank line ends a head;
 * the connection then leaves open_ for the dispatch callback, counts in away_, and comes back
 * through returned_ and an eventfd that wakes the loop. Only returned_ and stopped_ are shared
 * between threads, under the mutex; everything else belongs to the loop's thread. A step that
 * refuses, closes or hands on a connection may destroy it, so callers return at once or touch it
 * no more.
 */
#include "serve/connection_loop.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "serve/request_head.h"
#include "tools/failure.h"

namespace plot::serve {
namespace {

// The longest the loop sleeps without looking at the deadlines.
constexpr auto kTick = std::chrono::milliseconds(100);
// After a refusal, or an answer that left part of the request unread, how long what the
// client still sends is read and dropped, so that closing does not reset the connection
// before the client has read the answer.
constexpr auto kLinger = std::chrono::milliseconds(200);
// How long a refusal may take to be sent.
constexpr auto kRefusalSend = std::chrono::seconds(10);
// One read per readiness event: epoll is level-triggered here, so what stays in the socket is
// reported again in the next round.
constexpr std::size_t kChunk = 16 * 1024;

}  // namespace

ConnectionLoop::ConnectionLoop(ArrivalLimits limits, Clock::duration idle, std::size_t max_open, Dispatch dispatch)
    : limits_(limits), idle_(idle), max_open_(max_open), dispatch_(std::move(dispatch)) {
  epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
  wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (epoll_ < 0 || wake_ < 0) tools::fail("cannot start the server's event loop");
  epoll_event e{};
  e.events = EPOLLIN;
  e.data.fd = wake_;
  ::epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &e);
}

// A socket is in at most one of the three containers, so none is closed twice. Connections still
// away are in none of them and are not closed here.
ConnectionLoop::~ConnectionLoop() {
  for (auto& [sock, c] : open_) ::close(sock);
  for (auto& r : returned_) ::close(r.first->sock);
  for (int sock : closing_) ::close(sock);
  ::close(wake_);
  ::close(epoll_);
}

void ConnectionLoop::add(int sock) {
  auto c = std::make_unique<Connection>();
  c->sock = sock;
  c->deadline = Clock::now() + idle_;
  // The reference outlives the move: the map owns the Connection by pointer, so neither emplace
  // nor a rehash moves it.
  Connection& ref = *c;
  open_.emplace(sock, std::move(c));
  watch(ref, EPOLLIN);
}

void ConnectionLoop::stop() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Set before the wake-up is written, so that the loop finds it when it wakes.
    stopped_ = true;
  }
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
}

void ConnectionLoop::give_back(std::unique_ptr<Connection> c, After after) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Once stopped, no round will take the connection back, so it is closed here, on the caller's
    // thread.
    if (!stopped_) {
      returned_.emplace_back(std::move(c), after);
    } else {
      ::shutdown(c->sock, SHUT_RDWR);
      ::close(c->sock);
    }
  }
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
}

void ConnectionLoop::run(int listening) {
  listening_ = listening;
  epoll_event events[256];
  for (;;) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (stopped_) return;
    }
    // Connections are accepted while fewer than the bound are open.
    const bool accept = listening_ >= 0 && open_.size() + away_ < max_open_;
    // While the bound is reached the listening socket leaves epoll; left in, its waiting clients
    // would be reported every round and the loop would spin.
    if (accept != accepting_) {
      epoll_event e{};
      e.events = EPOLLIN;
      e.data.fd = listening_;
      ::epoll_ctl(epoll_, accept ? EPOLL_CTL_ADD : EPOLL_CTL_DEL, listening_, &e);
      accepting_ = accept;
    }
    if (listening_ < 0 && open_.empty() && away_ == 0) {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (returned_.empty()) return;
    }
    const Clock::time_point now = Clock::now();
    // Rounded up, so that 0.4 ms left sleeps 1 ms instead of polling with 0 until the deadline
    // passes; a deadline already past gives 0.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(std::clamp<Clock::duration>(next_deadline() - now, Clock::duration(0), kTick));
    const int n = ::epoll_wait(epoll_, events, 256, static_cast<int>(wait.count()));
    if (n < 0 && errno != EINTR) tools::fail("the server's event loop failed");
    for (int i = 0; i < n; ++i) {
      const int fd = events[i].data.fd;
      if (fd == wake_) {
        std::uint64_t count;
        [[maybe_unused]] const ssize_t r = ::read(wake_, &count, sizeof count);
        take_returned();
      } else if (fd == listening_) {
        // A connection closed or handed on earlier in this batch is no longer in open_, so the
        // lookup below skips its leftover event.
        accept_all();
      } else if (const auto it = open_.find(fd); it != open_.end()) {
        on_ready(*it->second, events[i].events);
      }
    }
    expire(Clock::now());
    // Descriptors are freed only after the whole batch: freed earlier, accept4 could reuse the
    // number and a leftover event would reach the wrong connection.
    for (int sock : closing_) ::close(sock);
    closing_.clear();
  }
}

// Connections with the workers count too, as their sockets are still open. The listening socket
// must be non-blocking, or the accept after the last waiting client would hold up the loop.
void ConnectionLoop::accept_all() {
  while (open_.size() + away_ < max_open_) {
    const int sock = ::accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (sock < 0) return;  // none waiting (EAGAIN), or one that went away
    // Answers are written in two parts, head and body: each goes at once.
    const int yes = 1;
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    add(sock);
  }
}

void ConnectionLoop::take_returned() {
  std::vector<std::pair<std::unique_ptr<Connection>, After>> back;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Swapped out so that the mutex is free below: progress may dispatch, and a handler that
    // answers on this thread calls give_back, which locks it again.
    back.swap(returned_);
  }
  for (auto& [c, after] : back) {
    --away_;
    Connection& ref = *c;
    c->watched = false;
    // Back into open_ before anything else, because close erases it from there and expire looks
    // for deadlines there.
    open_.emplace(c->sock, std::move(c));
    if (after == After::close) {
      close(ref);
    } else if (after == After::linger) {
      linger(ref);
    } else {
      ref.phase = Connection::Phase::idle;
      ref.head.clear();
      ref.deadline = Clock::now() + idle_;
      progress(ref);  // the next request may have arrived with this one
    }
  }
}

void ConnectionLoop::on_ready(Connection& c, unsigned events) {
  // While a refusal is being sent nothing is read. Errors and hang-ups are reported without being
  // asked for, and the send then meets them.
  if (!c.out.empty()) {
    if (events & (EPOLLOUT | EPOLLERR | EPOLLHUP)) send_out(c);
    return;
  }
  if (c.pos == c.in.size()) c.in.clear(), c.pos = 0, c.scanned = 0;
  char chunk[kChunk];
  const ssize_t n = ::recv(c.sock, chunk, sizeof chunk, MSG_DONTWAIT);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (n < 0 || (n == 0 && c.phase == Connection::Phase::lingering)) return close(c);
  if (c.phase == Connection::Phase::lingering) return;  // dropped
  if (n == 0) c.ended = true;
  else c.in.append(chunk, static_cast<std::size_t>(n));
  progress(c);
}

void ConnectionLoop::progress(Connection& c) {
  if (c.phase == Connection::Phase::idle && c.pos < c.in.size()) {
    c.phase = Connection::Phase::arriving;
    // Set once, at the first byte, and not moved by later ones, so a client that trickles bytes
    // still runs out of time.
    c.deadline = Clock::now() + limits_.time;
    c.scanned = c.lines = 0;
  }
  if (c.phase == Connection::Phase::arriving) {
    // scanned carries over between calls, so no byte is looked at twice. For "GET / HTTP/1.1" CR
    // LF CR LF, the LF at offset 17 follows CR and the LF at 15, so the head is 18 bytes. The
    // checks on off keep the look back from reaching into the request before.
    for (; c.pos + c.scanned < c.in.size(); ++c.scanned) {
      const std::size_t at = c.pos + c.scanned, off = c.scanned;
      if (c.in[at] != '\n') continue;
      ++c.lines;
      // A line end right after another ends the head: LF LF, or LF CR LF.
      if ((off >= 1 && c.in[at - 1] == '\n') || (off >= 2 && c.in[at - 1] == '\r' && c.in[at - 2] == '\n')) return take_head(c, at + 1);
    }
    // The 2 are the request line and the blank line. This stops a head that has not ended yet;
    // take_head checks one that ended within the bytes just read.
    if (c.scanned > limits_.bytes || c.lines > limits_.headers + 2)
      return refuse(c, 431, "Request Header Fields Too Large", "request headers too large");
  }
  if (c.ended) return close(c);  // nothing more will come: a request cut short is dropped
  if (!c.watched) watch(c, EPOLLIN);
}

// `end` is one past the head's last LF. Bytes after it stay in c.in, as a body for the worker or
// as the next request.
void ConnectionLoop::take_head(Connection& c, std::size_t end) {
  const std::string_view head(c.in.data() + c.pos, end - c.pos);
  c.pos = end;
  if (head.size() > limits_.bytes || static_cast<std::size_t>(std::count(head.begin(), head.end(), '\n')) > limits_.headers + 2)
    return refuse(c, 431, "Request Header Fields Too Large", "request headers too large");
  CheckedHead checked = check_head(head);
  if (!checked.ok) return refuse(c, 400, "Bad Request", checked.what);
  c.head = std::move(checked.cleaned);
  // Out of epoll while a worker uses the socket; otherwise the loop would keep waking for bytes it
  // must not read.
  if (c.watched) ::epoll_ctl(epoll_, EPOLL_CTL_DEL, c.sock, nullptr);
  c.watched = false;
  const auto it = open_.find(c.sock);
  std::unique_ptr<Connection> away = std::move(it->second);
  open_.erase(it);
  ++away_;
  // From here the handler owns the connection and may already have freed it.
  dispatch_(std::move(away));
}

void ConnectionLoop::refuse(Connection& c, int status, const char* reason, const std::string& line) {
  const std::string body = line + "\n";
  c.out = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nConnection: close\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
          std::to_string(body.size()) + "\r\n\r\n" + body;
  // Lingering already while the refusal is sent, so that expire closes the connection when time
  // runs out instead of refusing it again.
  c.phase = Connection::Phase::lingering;
  c.deadline = Clock::now() + kRefusalSend;
  send_out(c);
}

void ConnectionLoop::send_out(Connection& c) {
  const ssize_t n = ::send(c.sock, c.out.data(), c.out.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  if (n < 0 && errno != EAGAIN && errno != EINTR) return close(c);
  // A partial send keeps only the rest, which goes out when the socket is writable again.
  if (n > 0) c.out.erase(0, static_cast<std::size_t>(n));
  if (c.out.empty()) return linger(c);
  watch(c, EPOLLOUT);
}

void ConnectionLoop::linger(Connection& c) {
  ::shutdown(c.sock, SHUT_WR);
  c.phase = Connection::Phase::lingering;
  // Counted from here and not extended by what still arrives.
  c.deadline = Clock::now() + kLinger;
  if (c.ended) return close(c);
  watch(c, EPOLLIN);
}

// `watched` must match what epoll holds: adding a socket twice, or modifying one not added, fails.
void ConnectionLoop::watch(Connection& c, unsigned events) {
  epoll_event e{};
  e.events = events;
  e.data.fd = c.sock;
  ::epoll_ctl(epoll_, c.watched ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, c.sock, &e);
  c.watched = true;
}

void ConnectionLoop::close(Connection& c) {
  // Copied first, since erasing the entry destroys c.
  const int sock = c.sock;
  if (c.watched) ::epoll_ctl(epoll_, EPOLL_CTL_DEL, sock, nullptr);
  ::shutdown(sock, SHUT_RDWR);
  open_.erase(sock);  // c is gone
  closing_.push_back(sock);
}

void ConnectionLoop::expire(Clock::time_point now) {
  // Collected first, because refuse and close can erase from open_, which would break a loop over
  // it.
  std::vector<Connection*> due;
  for (auto& [sock, c] : open_)
    if (c->deadline <= now) due.push_back(c.get());
  for (Connection* c : due) {
    if (c->phase == Connection::Phase::arriving)
      refuse(*c, 408, "Request Timeout", "the request did not arrive within " + std::to_string(limits_.time.count() / 1000) + " s");
    else
      close(*c);  // idle too long, or done lingering
  }
}

Clock::time_point ConnectionLoop::next_deadline() const {
  // With no nearer deadline, or no connection at all, this is one tick from now.
  Clock::time_point next = Clock::now() + kTick;
  for (const auto& [sock, c] : open_) next = std::min(next, c->deadline);
  return next;
}

}  // namespace plot::serve
