#pragma once
// A request's line and headers, checked strictly before the router sees them: framing
// that two readers could take two ways is refused, and what the server never honours is
// taken out.
#include <string>
#include <string_view>

namespace plot::serve {

struct CheckedHead {
  bool ok = false;
  std::string what;     // why it is refused (ok false): one line
  std::string cleaned;  // the head to route (ok true)
};

// Checks the head, from its request line to the blank line that ends it. Refused: a
// folded header, a header line without a name before its colon or with a blank in the
// name, a CR inside a line, more than one Content-Length or one that is no whole
// number, Transfer-Encoding beside Content-Length, and no Host or more than one. Taken
// out: Range and If-Range (every answer is whole), and Expect where no body is declared.
// A line may end in LF alone; every line of the cleaned head ends in CR LF.
CheckedHead check_head(std::string_view head);

// Whether `bind` is a loopback address, where a page the user visits must not reach the
// server by another name: 127.0.0.0/8, ::1 or localhost.
bool is_loopback(std::string_view bind);
// Whether a Host header names the loopback address or localhost with the server's port
// (the port may be left out only when it is 80), in any case.
bool names_loopback(std::string_view host, int port);

}  // namespace plot::serve
