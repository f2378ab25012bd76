#pragma once
// SHA-256 (FIPS 180-4): the content hash by which the tools tell a file from any other,
// results and the inputs they were made from alike.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tools {

class Sha256 {
 public:
  Sha256();
  // Adds bytes to the message.
  void update(std::string_view bytes);
  // The digest of everything added; the object is spent afterwards.
  std::array<std::uint8_t, 32> finish();

 private:
  void block(const std::uint8_t* p);

  std::array<std::uint32_t, 8> h_;
  std::array<std::uint8_t, 64> buf_{};
  std::size_t used_ = 0;
  std::uint64_t length_ = 0;  // bytes added
};

// The digest of the bytes as 64 lowercase hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

}  // namespace tools
