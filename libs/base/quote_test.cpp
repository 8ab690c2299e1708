#include "base/quote.h"

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(Quote, EscapesWhatWouldBreakTheLine) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", "\"\""},
      {"plain", "\"plain\""},
      {"a\nb\r\n\tc", "\"a\\nb\\r\\n\\tc\""},
      {"say \"hi\" \\ bye", "\"say \\\"hi\\\" \\\\ bye\""},
      {std::string_view("\0\x1b", 2), "\"\\x00\\x1b\""},
      {"café 日本", "\"café 日本\""},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(quoted(text), shown);
}

}  // namespace
}  // namespace base
