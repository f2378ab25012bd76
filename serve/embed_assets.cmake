# Writes OUT, a C++ source that holds the files of ASSETS ("PATH|TYPE|FILE;...") as
# byte arrays and lists them as plot::serve::assets().
set(body "")
set(table "")
set(k 0)
foreach(asset IN LISTS ASSETS)
  string(REPLACE "|" ";" parts "${asset}")
  list(GET parts 0 path)
  list(GET parts 1 type)
  list(GET parts 2 file)
  file(READ "${file}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
  string(REGEX REPLACE "((0x..,){32})" "\\1\n" hex "${hex}")
  string(APPEND body "const unsigned char asset${k}[] = {\n${hex}};\n")
  string(APPEND table "    {\"${path}\", \"${type}\", asset${k}, sizeof asset${k}},\n")
  math(EXPR k "${k} + 1")
endforeach()
file(WRITE "${OUT}.new" "// Made by embed_assets.cmake; do not edit.
#include \"serve/assets.h\"

namespace plot::serve {
namespace {

${body}
const Asset kAssets[] = {
${table}};

}  // namespace

std::span<const Asset> assets() { return kAssets; }

const Asset* find_asset(std::string_view path) {
  for (const Asset& a : kAssets)
    if (path == a.path) return &a;
  return nullptr;
}

}  // namespace plot::serve
")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
