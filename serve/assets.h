#pragma once
// The page and everything it loads, built into the program (the map library from the
// system's package included), so that the page needs no other server and no internet.
#include <cstddef>
#include <span>
#include <string_view>

namespace plot::serve {

struct Asset {
  const char* path;  // as requested: "/", "/leaflet.js"
  const char* type;  // its content type
  const unsigned char* data;
  std::size_t size;
};

// Every asset; made at build time by embed_assets.cmake.
std::span<const Asset> assets();

// The asset of that path, or nullptr.
const Asset* find_asset(std::string_view path);

}  // namespace plot::serve
