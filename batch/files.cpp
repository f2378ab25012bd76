/*
 * Holds small file helpers: creating a file, flushing one to the disk, and escaping names so that
 * they fit in one field of a line. The file operations go through the platform and turn its
 * negative errno results into failures that name the path; the escaping works on text alone.
 */
#include "batch/files.h"

#include <cstring>

#include "io/platform.h"
#include "tools/failure.h"

namespace batch {

void write_new_file(const fs::path& path, std::string_view bytes) {
  const int handle = io::platform().create_new(path, io::Access::write_only);
  if (handle < 0) tools::fail(path, std::strerror(-handle));
  const int written = io::platform().write(handle, bytes.data(), bytes.size());
  // Done even after a failed write, so the handle is released before the failure is raised.
  const int closed = io::platform().close(handle);
  if (const int e = written < 0 ? written : closed; e < 0) tools::fail(path, std::strerror(-e));
}

void sync_to_disk(const fs::path& path) {
  const int handle = io::platform().open_existing(path, io::Access::read_only);
  if (handle < 0) tools::fail(path, std::strerror(-handle));
  const int synced = io::platform().sync(handle);
  // The result of the flush is kept in synced, so closing first loses nothing and leaves no handle
  // open when the failure is raised.
  io::platform().close(handle);
  if (synced < 0) tools::fail(path, std::string("cannot flush to the disk: ") + std::strerror(-synced));
}

std::string escape_field(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      // Doubling the backslash keeps the escapes unambiguous: a real tab becomes \t, while a
      // backslash followed by a t becomes \\t.
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

std::optional<std::string> unescape_field(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (++i == text.size()) return std::nullopt;
    switch (text[i]) {
      case '\\': out += '\\'; break;
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      // An unknown escape is refused rather than copied, so damaged text is not taken for a name.
      default: return std::nullopt;
    }
  }
  return out;
}

}  // namespace batch
