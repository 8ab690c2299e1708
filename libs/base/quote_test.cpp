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

// The braced form writes the other control characters and DEL as \u{N}; the rest is written alike.
TEST(Quote, BracedControls) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {std::string_view("\0\x1b\x7f", 3), "\"\\u{0}\\u{1b}\\u{7f}\""},
      {"a\nb\t\"\\", "\"a\\nb\\t\\\"\\\\\""},
      {"café \xff", "\"café \xff\""},  // bytes above ASCII as they are, valid or not
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(quoted(text, ControlEscape::Braced), shown);
  EXPECT_EQ(quoted("\x7f"), "\"\x7f\"");  // DEL is no C escape
}

}  // namespace
}  // namespace base
