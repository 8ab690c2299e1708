#include <gtest/gtest.h>

#include "pennet_editor/state.h"
#include "pennet_editor/state/marked_text.h"

namespace pennet_editor::state {
namespace {

using format::BlockStyle;
using testing::Case;
using testing::check;
using testing::marked;
using testing::shown;

struct StyleCase {
  BlockStyle style;
  std::uint8_t level;
  Case c;
};

void run(const std::vector<StyleCase>& cases) {
  for (const auto& [style, level, c] : cases) {
    check(c, [&, style = style, level = level](Document& d) { d.set_block_style(style, level); });
  }
}

// Each style turns the selected lines' marker areas into its marker; asking for the style the head's block
// already has switches it off. The caret keeps its place in the text.
TEST(SetBlockStyle, OnAndOff) {
  run({
      {BlockStyle::BulletedList, 0, {"‸a\nb\nc", "- ‸a\n- b\n- c"}},
      {BlockStyle::NumberedList, 0, {"a‸\nb\nc", "1. a‸\n2. b\n3. c"}},
      {BlockStyle::NumberedList, 0, {"◊one\n\ntwo‸", "1. ◊one\n\n2. two‸"}},
      {BlockStyle::TaskList, 0, {"a‸", "- [ ] a‸"}},
      {BlockStyle::Quote, 0, {"a‸", "> a‸"}},
      {BlockStyle::Heading, 1, {"a‸", "# a‸"}},
      {BlockStyle::Heading, 3, {"a‸", "### a‸"}},
      {BlockStyle::BulletedList, 0, {"- a‸\n- b", "a‸\n- b"}},
      {BlockStyle::NumberedList, 0, {"1. a‸", "a‸"}},
      {BlockStyle::TaskList, 0, {"- [ ] a‸", "a‸"}},
      {BlockStyle::Quote, 0, {"> a‸", "a‸"}},
      {BlockStyle::Heading, 2, {"## T‸", "T‸"}},
      {BlockStyle::Heading, 1, {"## T‸", "# T‸"}},
      {BlockStyle::Text, 0, {"a‸", "a‸"}},
      {BlockStyle::Text, 0, {"# ‸H", "‸H"}},
      {BlockStyle::BulletedList, 0, {"‸# H", "‸- H"}},
      {BlockStyle::TaskList, 0, {"- a‸", "- [ ] a‸"}},
      {BlockStyle::TaskList, 0, {"◊- [X] a\n\npara‸", "◊- [x] a\n\n- [ ] para‸"}},
      {BlockStyle::BulletedList, 0, {"> q‸", "- q‸"}},
      {BlockStyle::Quote, 0, {"  - a‸", "> a‸"}},
      {BlockStyle::BulletedList, 0, {"  a‸", "  - a‸"}},
      {BlockStyle::BulletedList, 0, {"◊a\nb\n\n‸\n\nc", "- ◊a\n- b\n\n‸\n\nc"}},  // ends in a gap
      {BlockStyle::NumberedList, 0, {"a‸\r\nb\r\n", "1. a‸\r\n2. b\r\n"}},
  });
}

// The code block style wraps the selected lines in a fence, and removes the fences of the head's code block.
TEST(SetBlockStyle, FencesOnAndOff) {
  run({
      {BlockStyle::CodeBlock, 0, {"a\nb‸", "```\n‸a\nb\n```"}},
      {BlockStyle::CodeBlock, 0, {"- a‸\n- b", "```\n‸a\n```\n- b"}},
      {BlockStyle::CodeBlock, 0, {"a‸\r\nb\r\n", "```\r\n‸a\r\nb\r\n```\r\n"}},
      {BlockStyle::CodeBlock, 0, {"```\na\nb‸\n```", "a\nb‸"}},
      {BlockStyle::Text, 0, {"```\na\nb‸\n```", "a\nb‸"}},
      {BlockStyle::CodeBlock, 0, {"p\n\n```rust\nx‸\n```\n\nq", "p\n\nx‸\n\nq"}},
      {BlockStyle::CodeBlock, 0, {"~~~\nx‸\n~~~", "x‸"}},
      {BlockStyle::CodeBlock, 0, {"para\n\n```‸", "para\n\n‸"}},  // a lone opening fence
      {BlockStyle::CodeBlock, 0, {"p\n\n```‸\n", "p\n\n‸"}},      // with the line ending after it
      {BlockStyle::CodeBlock, 0, {"```\nx‸", "x‸"}},              // no closing fence
      {BlockStyle::CodeBlock, 0, {"    code‸", "    code‸"}},     // indented code: no fence
      {BlockStyle::Heading, 1, {"```\nx‸\n```", "```\nx‸\n```"}},
      {BlockStyle::BulletedList, 0, {"```\nx‸\n```", "```\nx‸\n```"}},
  });
}

// Regression: with "\r\n" as the document's line ending, fences ending in a bare "\n" (mixed endings after
// an outside change) lost a byte of content at each end. The break is measured at each fence line.
TEST(SetBlockStyle, FenceRemovalMeasuresEachLineBreak) {
  run({
      {BlockStyle::CodeBlock, 0, {"a\r\n\r\n```\nx‸\n```\r\n\r\nb\r\n", "a\r\n\r\nx‸\r\n\r\nb\r\n"}},
      {BlockStyle::CodeBlock, 0, {"a\n\n```\r\nx‸\r\n```\n\nb\n", "a\n\nx‸\n\nb\n"}},
  });
}

TEST(SelectedBlocks, WholeLinesOfTouchedBlocks) {
  Document doc = marked("a◊a\nb\n\ncc‸");
  const std::vector<pennet_doc::Range> lines = doc.selected_blocks();
  const std::vector<pennet_doc::Range> expected{{0, 2}, {3, 4}, {5, 5}, {6, 8}};
  EXPECT_EQ(lines, expected);

  Document gap = marked("a\n‸\nb");  // no block: the head's line only
  EXPECT_EQ(gap.selected_blocks(), (std::vector<pennet_doc::Range>{{2, 2}}));
}

// Each end of the selection moves with the edits before it; inside a replaced stretch it goes to the end of
// the replacement, at the start of one it stays before it.
TEST(ApplyMapped, MapsTheSelection) {
  Document doc = marked("a◊bcd‸ef");
  doc.apply_mapped({Edit{2, 3, "XY"}, Edit{0, 0, "Z"}});
  EXPECT_EQ(shown(doc), "Za◊bXYd‸ef");
  EXPECT_EQ(doc.history().undo_steps().back().after, (Selection{2, 6}));

  Document inside = marked("ab‸cd");
  inside.apply_mapped({Edit{1, 3, "Q"}});
  EXPECT_EQ(shown(inside), "aQ‸d");

  Document none = marked("ab‸");
  none.apply_mapped({});
  EXPECT_EQ(none.revision(), 0u);
  EXPECT_TRUE(none.history().undo_steps().empty());
}

TEST(Link, WrapsTheSelection) {
  const Case cases[] = {
      {"a ◊word‸ b", "a [word](‸) b"},
      {"a ‸word◊ b", "a [word](‸) b"},
      {"a ‸", "a [‸]()"},
  };
  for (const auto& c : cases) check(c, [](Document& d) { d.link(); });
}

// A template goes after a block with text, in place of an empty line or an empty block.
TEST(InsertBlock, PlacesTheTemplate) {
  const Case cases[] = {
      {"pa‸ra", "para\n\n```\n‸\n```"},
      {"a\n\n‸\n\nb", "a\n\n```\n‸\n```\n\nb"},
      {"a\n\n‸", "a\n\n```\n‸\n```"},
      {"- ‸", "```\n‸\n```"},
      {"-‸ a", "- a\n\n```\n‸\n```"},  // in the marker of a block's first line: after the block
      {"pa‸ra\r\n\r\nb\r\n", "para\r\n\r\n```\r\n‸\r\n```\r\n\r\nb\r\n"},
  };
  for (const auto& c : cases) check(c, [](Document& d) { d.insert_block("```\n\n```", 4); });
}

// Regression: a line that holds text but belongs to no block (a link reference definition) was replaced by
// the template. The template now goes after it.
TEST(InsertBlock, KeepsALineOutsideBlocks) {
  check({"[x]: /u‸\n\nb", "[x]: /u\n\n```\n‸\n```\n\nb"}, [](Document& d) { d.insert_block("```\n\n```", 4); });
}

TEST(InlineStyle, TheCharacterBeforeTheCaret) {
  const pennet_doc::Style off{};
  const pennet_doc::Style strong{1, 0, 0, 0, 0};
  const pennet_doc::Style emphasis{0, 1, 0, 0, 0};
  const pennet_doc::Style strike{0, 0, 1, 0, 0};
  const pennet_doc::Style code{0, 0, 0, 1, 0};
  const pennet_doc::Style link{0, 0, 0, 0, 1};
  const std::pair<std::string, pennet_doc::Style> cases[] = {
      {"**bold‸** x", strong}, {"**bold**‸ x", off}, {"*a‸*", emphasis},   {"◊bo‸ld", off},
      {"**◊bo‸ld**", strong},  {"‸", off},           {"a `c‸` b", code},   {"~~s‸~~", strike},
      {"[l‸](u)", link},       {"x\n\n‸*y*", off},   {"a\n\n‸\n\nb", off},
  };
  for (const auto& [text, style] : cases) EXPECT_EQ(marked(text).inline_style(), style) << text;
}

TEST(BlockStyle, OfTheHeadsBlock) {
  using format::StyleLevel;
  const std::pair<std::string, StyleLevel> cases[] = {
      {"a‸", {BlockStyle::Text, 0}},
      {"## a‸", {BlockStyle::Heading, 2}},
      {"> a‸", {BlockStyle::Quote, 0}},
      {"- a‸", {BlockStyle::BulletedList, 0}},
      {"3. a‸", {BlockStyle::NumberedList, 0}},
      {"- [x] a‸", {BlockStyle::TaskList, 0}},
      {"```\na‸\n```", {BlockStyle::CodeBlock, 0}},
      {"> - a‸", {BlockStyle::BulletedList, 0}},
      {"a\n\n‸\n\nb", {BlockStyle::Text, 0}},
  };
  for (const auto& [text, style] : cases) EXPECT_EQ(marked(text).block_style(), style) << text;
}

}  // namespace
}  // namespace pennet_editor::state
