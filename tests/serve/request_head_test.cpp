// A request's head checked before routing, and the Host names a loopback server answers.
#include <gtest/gtest.h>

#include <string>

#include "serve/request_head.h"

namespace {

using plot::serve::check_head;
using plot::serve::names_loopback;

// Each row hands one raw head to check_head and compares a single string, so acceptance, the exact
// bytes of the cleaned head and the reason for a refusal are all pinned. Bare LF line ends come
// out as CR LF, and Range and If-Range are dropped whatever their case. Expect goes only when no
// body is declared: Content-Length 00 counts as zero, so Expect is dropped while the 00 stays as
// written. Two Content-Length headers are refused even when both say 5.
TEST(RequestHead, AmbiguousFramingRefusedAndUnhonouredHeadersTakenOut) {
  const struct {
    std::string head;
    // No confusion between the two kinds is possible here: the accepted rows begin with GET, never
    // with the refusal prefix.
    std::string want;  // the cleaned head, or "refused: " and why
  } cases[] = {
      {"GET / HTTP/1.1\r\nHost: h\r\n\r\n", "GET / HTTP/1.1\r\nHost: h\r\n\r\n"},
      {"GET / HTTP/1.1\nHost: h\n\n", "GET / HTTP/1.1\r\nHost: h\r\n\r\n"},
      // A head ended by LF then CR LF: its last header is kept, and it ends where it was checked.
      {"GET / HTTP/1.1\r\nHost: h\n\r\n", "GET / HTTP/1.1\r\nHost: h\r\n\r\n"},
      {"GET / HTTP/1.1\r\nHost: h\r\nRange: bytes=0-1\r\nif-range: x\r\nX: 1\r\n\r\n", "GET / HTTP/1.1\r\nHost: h\r\nX: 1\r\n\r\n"},
      {"GET / HTTP/1.1\r\nHost: h\r\nExpect: 100-continue\r\n\r\n", "GET / HTTP/1.1\r\nHost: h\r\n\r\n"},
      {"GET / HTTP/1.1\r\nHost: h\r\nContent-Length: 00\r\nExpect: 100-continue\r\n\r\n", "GET / HTTP/1.1\r\nHost: h\r\nContent-Length: 00\r\n\r\n"},
      // With a body declared, Expect stays: the server refuses the request as it is.
      {"GET / HTTP/1.1\r\nHost: h\r\nContent-Length: 3\r\nExpect: 100-continue\r\n\r\n",
       "GET / HTTP/1.1\r\nHost: h\r\nContent-Length: 3\r\nExpect: 100-continue\r\n\r\n"},
      {"GET / HTTP/1.1\r\nHost: h\r\nContent-Length: 0\r\nContent-Length: 5\r\n\r\n", "refused: more than one Content-Length"},
      {"GET / HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\ncontent-length: 5\r\n\r\n", "refused: more than one Content-Length"},
      {"GET / HTTP/1.1\r\nHost: h\r\nContent-Length: +5\r\n\r\n", "refused: a Content-Length that is no whole number"},
      {"GET / HTTP/1.1\r\nHost: h\r\nX: 1\r\n Content-Length: 5\r\n\r\n", "refused: a folded header"},
      {"GET / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding : chunked\r\n\r\n", "refused: a header without a plain name before its colon"},
      {"GET / HTTP/1.1\r\nHost: h\r\nNoColon\r\n\r\n", "refused: a header without a plain name before its colon"},
      {"GET / HTTP/1.1\r\nHost: h\r\n: v\r\n\r\n", "refused: a header without a plain name before its colon"},
      {"GET / HTTP/1.1\r\nHost: h\r\nContent-Length: 1\r\nTransfer-Encoding: chunked\r\n\r\n", "refused: both Content-Length and Transfer-Encoding"},
      {"GET / HTTP/1.1\r\nHost: h\rX: 1\r\n\r\n", "refused: a CR or NUL inside a line"},
      {"GET / HTTP/1.1\r\n\r\n", "refused: no Host header"},
      {"GET / HTTP/1.1\r\nHost: a\r\nHOST: b\r\n\r\n", "refused: more than one Host header"},
      {"\r\nGET / HTTP/1.1\r\nHost: h\r\n\r\n", "refused: no request line"},
  };
  for (const auto& c : cases) {
    const plot::serve::CheckedHead got = check_head(c.head);
    // PrintToString escapes CR and LF, so a failing row shows which line ends its head had.
    EXPECT_EQ(got.ok ? got.cleaned : "refused: " + got.what, c.want) << testing::PrintToString(c.head);
  }
}

TEST(RequestHead, HostsOfALoopbackServer) {
  const struct {
    const char* host;
    int port;
    bool want;
  } cases[] = {
      {"127.0.0.1:8400", 8400, true}, {"localhost:8400", 8400, true}, {"LOCALHOST:8400", 8400, true}, {"[::1]:8400", 8400, true},
      {"127.0.0.1", 80, true}, {"localhost", 80, true}, {"127.0.0.1", 8400, false}, {"127.0.0.1:84000", 8400, false},
      {"127.0.0.1:8401", 8400, false}, {"evil.example:8400", 8400, false}, {"127.0.0.2:8400", 8400, false},
      {"localhost.:8400", 8400, false}, {"[::1]", 8400, false}, {"[::1", 8400, false}, {"", 8400, false},
      {"127.0.0.1:8400:8400", 8400, false}, {"x.localhost:8400", 8400, false},
  };
  for (const auto& c : cases) EXPECT_EQ(names_loopback(c.host, c.port), c.want) << c.host << " port " << c.port;
}

}  // namespace
