/*
 * Sets up GDAL once and hands out its last error as text.
 */
#include "geodata/gdal_session.h"

#include <cpl_error.h>
#include <gdal.h>

namespace plot {

void start_gdal() {
  static const bool started = [] {
    GDALAllRegister();
    CPLSetErrorHandler(CPLQuietErrorHandler);
    return true;
  }();
  (void)started;
  // Outside the once-only block, so each call drops earlier errors.
  CPLErrorReset();
}

std::string gdal_message() {
  const char* m = CPLGetLastErrorMsg();
  return m ? m : "";
}

}  // namespace plot
