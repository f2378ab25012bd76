// gst-plot built without its server: serve says why.
#include "plot/serve_request.h"
#include "tools/failure.h"

namespace plot {

void serve_result(const ServeRequest&) { tools::fail("this gst-plot is built without serve: " GST_SERVE_MISSING); }

}  // namespace plot
