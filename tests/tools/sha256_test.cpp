// SHA-256 against the published test vectors (FIPS 180-4 examples and the NIST set),
// whole and fed in pieces that cross the 64-byte blocks.
#include <gtest/gtest.h>

#include <string>

#include "tools/sha256.h"

namespace {

struct Vector {
  std::string message, digest;
};

const Vector kVectors[] = {
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
     "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
    {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

TEST(Sha256, PublishedVectors) {
  for (const Vector& v : kVectors) EXPECT_EQ(tools::sha256_hex(v.message), v.digest) << v.message.substr(0, 20);
}

TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
  for (const Vector& v : kVectors) {
    // A length of 55 is the longest that still leaves room in one 64-byte block for the padding
    // byte and the 8-byte length, while 63, 64 and 65 end just before, on and after a block's
    // edge.
    for (std::size_t piece : {1, 3, 55, 63, 64, 65, 1000}) {
      // The million-byte message skips pieces of 1 and 3, which would take 1,000,000 and 333,334
      // update calls.
      if (v.message.size() > 2000 && piece < 55) continue;
      tools::Sha256 s;
      // The last piece may be shorter, since substr stops at the end. The empty message makes no
      // update call.
      for (std::size_t at = 0; at < v.message.size(); at += piece) s.update(std::string_view(v.message).substr(at, piece));
      std::string hex;
      // High half first, so 0x0b gives "0b".
      for (unsigned b : s.finish()) hex += "0123456789abcdef"[b >> 4], hex += "0123456789abcdef"[b & 15];
      EXPECT_EQ(hex, v.digest) << piece;
    }
  }
}

}  // namespace
