/*
 * Builds the temporary name at construction, and on destruction deletes that file unless commit
 * has renamed it.
 */
#include "geodata/gdal_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/failure.h"

namespace plot {

GdalOutput::GdalOutput(std::string path) : path_(std::move(path)) {
  const std::size_t slash = path_.rfind('/');
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = path_.rfind('.');
  // A dot in a directory's name gives no extension: for a.b/map, dot 1 is below base 4.
  const std::string ext = dot == std::string::npos || dot < base ? "" : path_.substr(dot);
  temp_ = path_.substr(0, base) + "." + path_.substr(base) + ".gst-plot-" + std::to_string(::getpid()) + ".tmp" + ext;
}

GdalOutput::~GdalOutput() {
  if (!committed_) std::remove(temp_.c_str());
}

void GdalOutput::commit() {
  if (std::rename(temp_.c_str(), path_.c_str()) != 0) {
    // Saved first, since remove may overwrite errno.
    const int e = errno;
    std::remove(temp_.c_str());
    tools::fail(path_, 0, std::string("cannot write: ") + std::strerror(e));
  }
  committed_ = true;
}

}  // namespace plot
