#include "base/error.h"

#include <cerrno>

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(Error, PrintsMessageThenCausesInOrder) {
  Error root = Error::from_errno("Cannot open notes.md", ENOENT);
  Error top = root.wrap("Could not read this UTF-8 document");
  EXPECT_EQ(top.to_string(), "Could not read this UTF-8 document: Cannot open notes.md: No such file or directory");
  EXPECT_EQ(top.causes_string(), "Cannot open notes.md: No such file or directory");
  // The root's kind and errno survive wrapping, so callers can still tell a missing file.
  EXPECT_EQ(top.kind(), ErrorKind::NotFound);
  EXPECT_EQ(top.os_error(), ENOENT);
}

TEST(Error, CausedByAppendsTheWholeChain) {
  Error e("Couldn't rename it");
  e.caused_by(Error("Cannot rename a to b").caused_by("File exists"));
  EXPECT_EQ(e.to_string(), "Couldn't rename it: Cannot rename a to b: File exists");
}

// The system's error alone, for messages whose cause is the operating system's own words; an error without
// one stands for itself.
TEST(Error, SystemCauseIsTheOperatingSystemsErrorAlone) {
  const Error open = Error::from_errno("Cannot open notes.md", ENOENT).wrap("Could not read");
  EXPECT_EQ(open.system_cause().to_string(), "No such file or directory");
  EXPECT_EQ(open.system_cause().kind(), ErrorKind::NotFound);
  EXPECT_EQ(open.system_cause().os_error(), ENOENT);
  const Error own = Error("It is not a regular file", ErrorKind::NotRegularFile).wrap("Could not read");
  EXPECT_EQ(own.system_cause(), own);
}

TEST(Error, ResultCarriesValueOrError) {
  auto ok = []() -> Result<int> { return 4; }();
  auto bad = []() -> Result<int> { return fail("nope", ErrorKind::InvalidInput); }();
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, 4);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().to_string(), "nope");
  EXPECT_EQ(bad.error().kind(), ErrorKind::InvalidInput);
}

}  // namespace
}  // namespace base
