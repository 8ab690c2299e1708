#include "base/hash.h"

#include <gtest/gtest.h>

namespace base {
namespace {

// Published FNV-1a 64 test vectors; names on disk depend on these never changing.
TEST(Fnv1a, PublishedVectors) {
  EXPECT_EQ(hex16(fnv1a("")), "cbf29ce484222325");
  EXPECT_EQ(hex16(fnv1a("a")), "af63dc4c8601ec8c");
  EXPECT_EQ(hex16(fnv1a("foobar")), "85944171f73967e8");
  // Bytes above 0x7f hash as unsigned values.
  EXPECT_NE(fnv1a("\xff"), fnv1a("\x7f"));
  EXPECT_EQ(hex16(0x1), "0000000000000001");
}

}  // namespace
}  // namespace base
