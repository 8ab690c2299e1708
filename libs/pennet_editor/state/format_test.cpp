/*
 * Checks the text rules for line ends, leading Markdown markers, code fences and style names
 * against fixed tables. Each case calls one free function on a literal, so no document or shared
 * state is involved and the cases can run in any order. Offsets and lengths are byte counts, and a
 * failing row prints its input while the rows after it still run.
 */
#include "pennet_editor/state/format.h"

#include <string>

#include <gtest/gtest.h>

namespace pennet_editor::state::format {
namespace {

// A line ends at its line feed, before a carriage return that precedes it, or at the text's end.
TEST(LineEnd, StopsBeforeTheLineBreak) {
  struct Case {
    std::string text;
    std::uint64_t offset;
    // An offset past the text gives its size, as 9 in "abc" gives 3. An offset already on the line
    // feed stays there: in "abc\r\ndef" 4 gives 4, not 3. A carriage return with no line feed
    // after it belongs to the line, so "a\r" ends at 1.
    std::uint64_t end;
  } cases[] = {
      {"abc\ndef", 0, 3},   {"abc\ndef", 3, 3},   {"abc\ndef", 4, 7}, {"abc\r\ndef", 1, 3},
      {"abc\r\ndef", 3, 3}, {"abc\r\ndef", 4, 4}, {"abc", 1, 3},      {"", 0, 0},
      {"a\r", 0, 1},        {"\r\n", 0, 0},       {"abc", 9, 3},
  };
  for (const auto& c : cases) EXPECT_EQ(line_end(c.text, c.offset), c.end) << c.text << " @" << c.offset;
}

// The marker area is blanks, quote marks and one heading or list marker with its task box.
TEST(QuotePrefix, ReadsTheMarkerArea) {
  struct Case {
    std::string line;
    // Length of the whole marker area: "  - [X] done" gives 2 blanks + 2 for "- " + 4 for "[X] " =
    // 8. A box without a blank after it is not counted, so "- [ ]" gives 2.
    std::uint64_t end;
    // Counts only the white space before the first marker, a tab as one: "  > - x" has indent 2
    // although its area ends at 6.
    std::uint64_t indent;
  } cases[] = {
      {"plain", 0, 0},
      {"  plain", 2, 2},
      {"\t x", 2, 2},
      {"# Title", 2, 0},
      {"###### six", 7, 0},
      {"####### seven", 0, 0},
      {"#", 1, 0},
      {"##", 2, 0},
      {"#tag", 0, 0},
      {"- item", 2, 0},
      {"* item", 2, 0},
      {"+ item", 2, 0},
      {"-item", 0, 0},
      {"12. item", 4, 0},
      {"3) item", 3, 0},
      {"123456789. nine", 11, 0},
      {"1234567890. ten", 0, 0},
      {"1.item", 0, 0},
      {"- [ ] task", 6, 0},
      {"- [x] done", 6, 0},
      {"  - [X] done", 8, 2},
      {"- [ ]", 2, 0},
      {"- [y] no", 2, 0},
      {"> quote", 2, 0},
      {">quote", 1, 0},
      {"> > - [ ] deep", 10, 0},
      {">> # h", 5, 0},
      {"  > - x", 6, 2},
      {">  - x", 2, 0},
      {"   ", 3, 3},
      {"", 0, 0},
      {"- ", 2, 0},
  };
  for (const auto& c : cases) {
    MarkerArea area = quote_prefix(c.line);
    EXPECT_EQ(area.end, c.end) << c.line;
    EXPECT_EQ(area.indent, c.indent) << c.line;
  }
}

// A fence line opens with three backticks or tildes after any Unicode white space.
TEST(IsFence, ThreeBackticksOrTildes) {
  struct Case {
    std::string line;
    // The three characters must be the same, so "`~`" is no fence, and a quote mark before them is
    // not skipped.
    bool fence;
  } cases[] = {
      {"```", true}, {"```rust", true}, {"~~~", true},  {"  ```", true}, {"\t~~~~", true}, {"\u3000```", true},
      {"``", false}, {"~~", false},     {"`~`", false}, {"a```", false}, {"", false},      {"> ```", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_fence(c.line), c.fence) << c.line;
}

TEST(Label, NamesEveryStyle) {
  EXPECT_EQ(label({BlockStyle::Text, 0}), "Text");
  EXPECT_EQ(label({BlockStyle::Heading, 2}), "Heading 2");
  // Level 5 gets the plain name without its number, unlike level 2 above.
  EXPECT_EQ(label({BlockStyle::Heading, 5}), "Heading");
  EXPECT_EQ(label({BlockStyle::Quote, 0}), "Quote");
  EXPECT_EQ(label({BlockStyle::BulletedList, 0}), "Bulleted list");
  EXPECT_EQ(label({BlockStyle::NumberedList, 0}), "Numbered list");
  EXPECT_EQ(label({BlockStyle::TaskList, 0}), "Task list");
  EXPECT_EQ(label({BlockStyle::CodeBlock, 0}), "Code block");
}

}  // namespace
}  // namespace pennet_editor::state::format
