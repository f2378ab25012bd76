/*
 * Reads a close's outcome from GDAL's last error.
 */
#include "geodata/gdal_dataset.h"

#include <cpl_error.h>

#include "tools/failure.h"
#include "geodata/gdal_session.h"

namespace plot {

void close_checked(Dataset d, const std::string& output) {
  // An older error left standing would be blamed on this close.
  CPLErrorReset();
  d.reset();
  if (CPLGetLastErrorType() >= CE_Failure) tools::fail(output, 0, "cannot write: " + gdal_message());
}

}  // namespace plot
