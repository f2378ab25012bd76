// gst-plot serve's request reader and routes. Input: the bytes a client sends on one
// connection, then its end; they go down a socket pair into the server's event loop
// and its answering, with their real limits and routes, over the examples' LEVELS.RES with
// DREVOK.DAT as its control file. The server takes Host 127.0.0.1:8080 or
// localhost:8080 as its own.
// What comes back is a sequence of well-formed answers and nothing else: a status line
// of HTTP/1.1, headers of a name and a value, one Content-Length and a body of that
// length (none after a 1xx, nor for a HEAD); no 5xx; no range; a refusal is one line
// of plain text; nothing follows an answer that says the connection closes.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "fuzz_support.h"
#include "plot/serve_request.h"
#include "serve/served_server.h"

namespace {

using plot::serve::BoundedServer;

// The served map, its blocks and a server bound to a loopback port, for the process.
struct Fixture {
  plot::ServeRequest request;
  std::unique_ptr<plot::serve::ServedMap> map;
  std::optional<plot::serve::SiteBlocks> blocks;
  std::unique_ptr<plot::serve::Served> served;
  int port = 8080;  // the port the Host check expects
  std::unique_ptr<BoundedServer> server;

  Fixture() {
    request.result_file = std::string(GST_EXAMPLES) + "/expected/LEVELS.RES";
    request.control = std::string(GST_EXAMPLES) + "/data/DREVOK.DAT";
    map = std::make_unique<plot::serve::ServedMap>(request);
    blocks.emplace(io::platform(), *request.control, std::nullopt);
    served = std::make_unique<plot::serve::Served>(plot::serve::Served{*map, blocks, "LEVELS.RES", nullptr});
    server = plot::serve::make_server(*served, plot::serve::Askers{true, port});
  }
};

// Sends the input and reads what comes back until the server closes, both at once so
// that neither side waits for the other.
std::string exchange(int sock, std::string_view input) {
  std::string out;
  std::size_t sent = 0;
  bool ended = false;  // our side's end sent
  for (;;) {
    if (!ended && sent == input.size()) {
      ::shutdown(sock, SHUT_WR);
      ended = true;
    }
    pollfd p{sock, static_cast<short>(POLLIN | (ended ? 0 : POLLOUT)), 0};
    const int ready = ::poll(&p, 1, 60000);
    if (ready < 0 && errno == EINTR) continue;  // libFuzzer's timer
    fuzz::require(ready > 0, "the server neither reads nor answers for a minute");
    if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
      char chunk[65536];
      const ssize_t n = ::recv(sock, chunk, sizeof chunk, 0);
      if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return out;
      if (n > 0) out.append(chunk, static_cast<std::size_t>(n));
    }
    if (!ended && (p.revents & POLLOUT)) {
      const ssize_t n = ::send(sock, input.data() + sent, input.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) sent += static_cast<std::size_t>(n);
      else if (n < 0 && errno != EINTR && errno != EAGAIN) sent = input.size();  // the server closed: stop sending
    }
  }
}

bool token_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// The header's value, or nullopt; requires it at most once.
std::optional<std::string_view> header(std::string_view head, std::string_view name) {
  std::optional<std::string_view> value;
  for (std::size_t at = head.find("\r\n"); at != std::string_view::npos;) {
    const std::size_t next = head.find("\r\n", at + 2);
    const std::string_view line = head.substr(at + 2, next == std::string_view::npos ? std::string_view::npos : next - at - 2);
    at = next;
    const std::size_t colon = line.find(':');
    fuzz::require(colon != std::string_view::npos && colon > 0, "a header line is a name and a value");
    const std::string_view n = line.substr(0, colon);
    for (char c : n) fuzz::require(token_char(c), "a header's name is a token");
    for (char c : line) fuzz::require(c != '\r' && c != '\n' && c != '\0', "no CR, LF or NUL inside a header line");
    if (n.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < n.size(); ++i) same = same && std::tolower(static_cast<unsigned char>(n[i])) == name[i];
    if (!same) continue;
    fuzz::require(!value, "a header of the answer given twice");
    std::string_view v = line.substr(colon + 1);
    while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
    value = v;
  }
  return value;
}

// Checks the answers, one after another, to the end of what came back.
void check_answers(std::string_view out, bool heads_asked) {
  for (int answers = 0; !out.empty(); ++answers) {
    fuzz::require(answers < 2000, "more answers than the connection takes requests");
    const std::size_t end = out.find("\r\n\r\n");
    fuzz::require(end != std::string_view::npos, "an answer's head ends with an empty line");
    const std::string_view head = out.substr(0, end);
    out.remove_prefix(end + 4);
    fuzz::require(head.starts_with("HTTP/1.1 ") && head.size() > 13 && head[12] == ' ', "a status line of HTTP/1.1");
    int status = 0;
    for (std::size_t i = 9; i < 12; ++i) {
      fuzz::require(std::isdigit(static_cast<unsigned char>(head[i])) != 0, "a status of three digits");
      status = status * 10 + (head[i] - '0');
    }
    fuzz::require(status >= 100 && status < 500, "no answer is a server error");
    fuzz::require(!header(head, "content-range"), "no answer is a range");
    const std::optional<std::string_view> length = header(head, "content-length");
    if (status < 200) {
      fuzz::require(!length, "an interim answer has no body");
      continue;
    }
    fuzz::require(length && !length->empty() && length->size() <= 12, "an answer says its length");
    std::size_t n = 0;
    for (char c : *length) {
      fuzz::require(std::isdigit(static_cast<unsigned char>(c)) != 0, "a length of digits");
      n = n * 10 + static_cast<std::size_t>(c - '0');
    }
    const bool bodiless = heads_asked && n > 0 && (out.empty() || out.starts_with("HTTP/1.1 "));
    if (!bodiless) {
      fuzz::require(out.size() >= n, "an answer's body as long as it says");
      const std::string_view body = out.substr(0, n);
      out.remove_prefix(n);
      if (status >= 400) {
        const std::optional<std::string_view> type = header(head, "content-type");
        fuzz::require(type && type->starts_with("text/plain"), "a refusal is plain text");
        fuzz::require(!body.empty() && body.find('\n') == body.size() - 1, "a refusal is one line");
      }
    }
    const std::optional<std::string_view> connection = header(head, "connection");
    if (connection && *connection == "close") fuzz::require(out.empty(), "nothing after an answer that closes the connection");
  }
}

}  // namespace

// The server draws with cairo, whose fontconfig keeps its configuration until the
// process ends: not a leak of the server's.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Fixture fixture;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  int pair[2];
  fuzz::require(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0, "cannot make a socket pair");
  std::thread server([&] { fixture.server->serve_connection(pair[0]); });  // closes pair[0]
  const std::string out = exchange(pair[1], input);
  server.join();
  ::close(pair[1]);
  check_answers(out, input.find("HEAD") != std::string_view::npos);
  return 0;
}
