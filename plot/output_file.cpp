/*
 * Collects output in memory and hands it to the platform layer in chunks, under a temporary name
 * until commit renames it. An open handle_ (0 or more) marks an uncommitted file, which the
 * destructor closes and removes.
 */
#include "plot/output_file.h"

#include <cerrno>
#include <cstring>

#include "io/platform.h"
#include "plot/failure.h"

namespace plot {
namespace {

constexpr std::size_t kFlushSize = 65536;

// The temporary name for attempt k: a hidden name in the output file's directory, so
// that the rename stays within one file system.
std::string temporary_name(const std::string& path, int k) {
  std::size_t slash = path.rfind('/');
  // "out/map.png" with k = 0 gives "out/.map.png.gst-plot-0.tmp"; without a slash the base starts
  // at 0.
  std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  return path.substr(0, base) + "." + path.substr(base) + ".gst-plot-" + std::to_string(k) + ".tmp";
}

}  // namespace

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {
  for (int k = 0; handle_ < 0; ++k) {
    temp_ = temporary_name(path_, k);
    handle_ = io::platform().create_new(temp_, io::Access::write_only);
    // A name already taken leads to the next k, up to 1000; other errors are reported at once.
    if (handle_ == -EEXIST && k < 1000) continue;
    if (handle_ < 0) fail(path_, 0, std::string("cannot write: ") + std::strerror(-handle_));
  }
}

OutputFile::~OutputFile() {
  if (handle_ < 0) return;
  io::platform().close(handle_);
  io::platform().remove(temp_);
}

void OutputFile::write(std::string_view bytes) {
  buf_.append(bytes);
  if (buf_.size() >= kFlushSize) flush();
}

void OutputFile::flush() {
  if (int e = io::platform().write(handle_, buf_.data(), buf_.size()); e < 0)
    fail(path_, 0, std::string("cannot write: ") + std::strerror(-e));
  buf_.clear();
}

void OutputFile::commit() {
  flush();
  int e = io::platform().close(handle_);
  // Cleared before the rename, so that the destructor does not close the handle a second time.
  handle_ = -1;
  if (e == 0) e = io::platform().rename(temp_, path_);
  if (e < 0) {
    io::platform().remove(temp_);
    fail(path_, 0, std::string("cannot write: ") + std::strerror(-e));
  }
}

}  // namespace plot
