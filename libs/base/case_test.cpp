#include <gtest/gtest.h>

#include "base/unicode.h"

namespace base::unicode {
namespace {

// Uppercasing uses the full mappings, so one character may become two.
TEST(Uppercase, MapsFullCase) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"abc Def", "ABC DEF"},
      {"straße", "STRASSE"},
      {"élan", "ÉLAN"},
      {"", ""},
  };
  for (auto [in, want] : cases) EXPECT_EQ(uppercase(in), want) << in;
}

}  // namespace
}  // namespace base::unicode
