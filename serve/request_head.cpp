/*
 * Checks a request's head strictly and rewrites it for httplib, and compares addresses and Host
 * values with the loopback names. The head is split into lines, each header is checked while
 * lengths, encodings and hosts are counted, and the counts are judged once all lines are seen.
 * Only a head that passes is rebuilt, without the headers that are not to be acted on. The
 * loopback tests compare text alone and resolve no name.
 */
#include "serve/request_head.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace plot::serve {
namespace {

bool same_name(std::string_view a, std::string_view b) {
  // Sizes are compared first, as std::equal reads as many characters of b as a has. The casts
  // matter because tolower is undefined for a negative char.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// A character of a header's name (a token).
bool token_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

std::string_view trimmed(std::string_view v) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
  return v;
}

// A view into the head passed in, valid only as long as that buffer.
struct Line {
  std::string_view text;  // without its end
};

// The head's lines, ended by CR LF or LF alone, the blank one that ends it left out.
std::vector<Line> lines_of(std::string_view head) {
  std::vector<Line> lines;
  while (!head.empty()) {
    const std::size_t lf = head.find('\n');
    std::string_view line = head.substr(0, lf == std::string_view::npos ? head.size() : lf);
    head.remove_prefix(lf == std::string_view::npos ? head.size() : lf + 1);
    // One CR at most is removed: of a line ending CR CR LF the first CR stays, and check_head
    // refuses it.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) break;
    lines.push_back({line});
  }
  return lines;
}

CheckedHead refused(std::string what) { return {false, std::move(what), {}}; }

}  // namespace

CheckedHead check_head(std::string_view head) {
  const std::vector<Line> lines = lines_of(head);
  if (lines.empty()) return refused("no request line");
  int lengths = 0, hosts = 0;
  bool chunked = false, body = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view t = lines[i].text;
    if (t.find('\r') != std::string_view::npos || t.find('\0') != std::string_view::npos) return refused("a CR or NUL inside a line");
    if (i == 0) continue;
    // front() needs a character, which lines_of guarantees by stopping at the first empty line.
    if (t.front() == ' ' || t.front() == '\t') return refused("a folded header");
    const std::size_t colon = t.find(':');
    // The colon's position is tested before it is used as an offset. "Host : a" is refused, since
    // a space is no token character.
    if (colon == 0 || colon == std::string_view::npos || !std::all_of(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(colon), token_char))
      return refused("a header without a plain name before its colon");
    const std::string_view name = t.substr(0, colon), value = trimmed(t.substr(colon + 1));
    if (same_name(name, "Content-Length")) {
      ++lengths;
      // Digits only, so "+5" and "5, 5" are refused; "000" passes and means no body.
      if (value.empty() || !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return refused("a Content-Length that is no whole number");
      body = body || value.find_first_not_of('0') != std::string_view::npos;
    }
    if (same_name(name, "Transfer-Encoding")) chunked = body = true;
    if (same_name(name, "Host")) ++hosts;
  }
  // Two equal lengths are refused like two different ones.
  if (lengths > 1) return refused("more than one Content-Length");
  if (lengths == 1 && chunked) return refused("both Content-Length and Transfer-Encoding");
  if (hosts != 1) return refused(hosts == 0 ? "no Host header" : "more than one Host header");
  CheckedHead c{true, {}, {}};
  c.cleaned.reserve(head.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view t = lines[i].text;
    // The request line gets an empty name, which matches none below, so it is always kept.
    const std::string_view name = i == 0 ? std::string_view() : t.substr(0, t.find(':'));
    // Without Range and If-Range the answer is the whole content. Expect stays only when a body
    // follows.
    if (same_name(name, "Range") || same_name(name, "If-Range") || (!body && same_name(name, "Expect"))) continue;
    c.cleaned.append(t).append("\r\n");
  }
  // Every line handed on ends in CR LF: httplib skips a line that ends in LF alone and
  // would read the bytes after the head, the next request's, as this one's headers.
  c.cleaned.append("\r\n");
  return c;
}

bool is_loopback(std::string_view bind) {
  return bind.starts_with("127.") || bind == "::1" || bind == "[::1]" || same_name(bind, "localhost");
}

bool names_loopback(std::string_view host, int port) {
  std::string_view name = host, at;
  // A bracketed address holds colons itself, so its port is sought after the bracket: "[::1]:8080"
  // gives "[::1]" and ":8080".
  if (host.starts_with("[")) {
    const std::size_t close = host.find(']');
    if (close == std::string_view::npos) return false;
    name = host.substr(0, close + 1);
    at = host.substr(close + 1);
  } else if (const std::size_t colon = host.rfind(':'); colon != std::string_view::npos) {
    name = host.substr(0, colon);
    at = host.substr(colon);
  }
  std::string wanted = ":";  // built by append, which GCC 12 at -O3 does not flag
  wanted.append(std::to_string(port));
  // No port means HTTP's default, 80. The port is compared as text, so for 8080 neither
  // "localhost:" nor "localhost:08080" matches.
  const bool port_ok = at.empty() ? port == 80 : at == wanted;
  return port_ok && (name == "127.0.0.1" || name == "[::1]" || same_name(name, "localhost"));
}

}  // namespace plot::serve
