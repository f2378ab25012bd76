// The build that runs the tests checks the preconditions of io/: a broken one ends the
// process at its assert. Builds made with GST_ASSERTS_REQUIRED fail here when NDEBUG
// compiled the asserts out; other builds (a plain Release build) skip.
#include <gtest/gtest.h>

#include "io/fixed_field.h"

namespace {

TEST(Asserts, LiveInIo) {
#ifndef GST_ASSERTS_REQUIRED
  GTEST_SKIP() << "asserts are not required in this build (configure with GST_ASSERTS_REQUIRED=ON)";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  char field[64];
  EXPECT_DEATH(io::render_fixed_field(1.0f, 0, 0, field), "w >= 1");
}

}  // namespace
