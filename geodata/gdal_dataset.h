#pragma once
// A dataset of the geodata library, closed when it goes; closing a written one is where
// the library finishes the file, so that close is checked.
#include <gdal_priv.h>

#include <memory>
#include <string>

namespace plot {

struct DatasetCloser {
  void operator()(GDALDataset* d) const { GDALClose(d); }
};
using Dataset = std::unique_ptr<GDALDataset, DatasetCloser>;

// Closes a dataset the library wrote; fails, naming `output`, when finishing it failed.
void close_checked(Dataset d, const std::string& output);

}  // namespace plot
