#include <gtest/gtest.h>

#include "pennet_editor/state.h"
#include "pennet_editor/state/marked_text.h"

namespace pennet_editor::state {
namespace {

using testing::Case;
using testing::check;
using testing::marked;
using testing::shown;

// Delete removes the selection, one grapheme or word inside a block, and at a block's end everything up to
// the next block's content (its marker included); the caret stays.
TEST(Delete, JoinsAndRemoves) {
  const Case cases[] = {
      {"one‸\n\n- two", "one‸two"},
      {"a\n‸\n- b", "a\n‸b"},  // a blank line: up to the next block's content
      {"a‸", "a‸"},            // the last block's end
      {"a‸\n\n", "a‸\n\n"},    // nothing after the last block
      {"a◊bc‸d", "a‸d"},
      {"a‸bc◊d", "a‸d"},
      {"a‸\xC3\xA9 b", "a‸ b"},   // one character of two bytes
      {"a‸e\xCC\x81 b", "a‸ b"},  // a combining sequence is one grapheme
      {"one‸\r\n\r\n> two", "one‸two"},
      {"‸- a", "‸a"},  // the caret in a marker: up to the content
  };
  for (const auto& c : cases) check(c, [](Document& d) { d.delete_forward(Unit::Grapheme); });
}

TEST(Delete, ByWord) {
  const Case cases[] = {
      {"‸foo bar", "‸ bar"},
      {"foo‸ bar", "foo‸"},
      {"‸foo, bar", "‸, bar"},
  };
  for (const auto& c : cases) check(c, [](Document& d) { d.delete_forward(Unit::Word); });
}

// Backspace removes the selection and one grapheme or word; at a block's content start it drops the
// marker or quote mark, or joins the block onto the previous one.
TEST(Backspace, RemovesMarkersAndJoins) {
  const Case cases[] = {
      {"- a\n- ‸b", "- a\n\n‸b"},
      {"## ‸T", "‸T"},
      {"> ‸q", "‸q"},
      {"one\n\n‸two", "one‸two"},
      {"‸first", "‸first"},  // the first block has nothing to join
      {"ab‸c", "a‸c"},
      {"a◊bc‸d", "a‸d"},
      {"x \xF0\x9F\x91\x8D‸", "x ‸"},                  // a four-byte emoji
      {"```\r\nx\r\n‸y\r\n```", "```\r\nx‸y\r\n```"},  // a code line's "\r\n" goes whole
  };
  for (const auto& c : cases) check(c, [](Document& d) { d.backspace(Unit::Grapheme); });
}

// A one-line paragraph that loses its last character keeps its line, with one blank line on each side.
TEST(Backspace, EmptiedParagraphKeepsOneBlankLineEachSide) {
  const Case cases[] = {
      {"A\n\n\nX‸\n\nB", "A\n\n‸\n\nB"},
      {"A\n\nX‸\n\nB", "A\n\n‸\n\nB"},  // the same as a plain deletion
      {"A\n\nX‸\n\n\nB", "A\n\n‸\n\nB"},
      {"A\n\n\nX‸\n\n\nB", "A\n\n‸\n\nB"},
      {"A\nX‸", "A\n‸"},                  // a lazy line, no blank around it
      {"A\n\nXY‸\n\nB", "A\n\nX‸\n\nB"},  // not the last character
      {"A\r\n\r\n\r\nX‸\r\n\r\nB", "A\r\n\r\n‸\r\n\r\nB"},
  };
  for (const auto& c : cases) check(c, [](Document& d) { d.backspace(Unit::Grapheme); });
}

TEST(Backspace, Gaps) {
  const Case cases[] = {
      {"A\n\n\n‸\nB", "A\n\n‸\nB"},  // a blank line above in the gap goes
      {"A\n‸\n\n\nB", "A‸\n\n\nB"},  // on the gap's first line: back to the block's end
      {"‸\n\nB", "‸\n\nB"},          // no block before
      {"A\n\n‸", "A‸"},
  };
  for (const auto& c : cases) check(c, [](Document& d) { d.backspace(Unit::Grapheme); });
}

TEST(Backspace, ByWord) {
  const Case cases[] = {
      {"foo bar‸", "foo ‸"},
      {"foo, bar‸", "foo, ‸"},
      {"foo‸", "‸"},
  };
  for (const auto& c : cases) check(c, [](Document& d) { d.backspace(Unit::Word); });
}

TEST(LinesBefore, NeedsABlankLineOnEachSide) {
  EXPECT_FALSE(lines_before("X\n\nB", 0, 1));
  EXPECT_FALSE(lines_before("A\n\nX", 3, 4));
  const auto both = lines_before("A\n\n\nX\n\n\nB", 4, 5);
  ASSERT_TRUE(both);
  ASSERT_EQ(both->first.size(), 1u);  // the three ranges touch and merge
  EXPECT_EQ(both->first[0].start, 3u);
  EXPECT_EQ(both->first[0].end, 6u);
  EXPECT_EQ(both->second, 3u);
}

// Regression: a line that holds text but belongs to no block (a link reference definition) was wiped whole
// by one Delete or Backspace. It is edited like the text of a block, and deletions that leave a block or a
// blank line stop at it.
TEST(Delete, KeepsLinesOutsideBlocks) {
  const Case forward[] = {
      {"‸[x]: /url\n\npara", "‸x]: /url\n\npara"},
      {"[x]: /url‸\n\npara", "[x]: /url‸para"},
      {"[x]: /url‸\n[y]: /v\n\npara", "[x]: /url‸[y]: /v\n\npara"},
      {"a\n‸\n[x]: /u\n\nb", "a\n‸[x]: /u\n\nb"},
      {"a‸\n\n[x]: /u\n\nb", "a‸[x]: /u\n\nb"},
      {"[x]: /u‸", "[x]: /u‸"},
      {"[x]: /u‸\r\n[y]: /v\r\n\r\np", "[x]: /u‸[y]: /v\r\n\r\np"},
  };
  for (const auto& c : forward) check(c, [](Document& d) { d.delete_forward(Unit::Grapheme); });
  check({"[x]: ‸/url here\n\np", "[x]: ‸ here\n\np"}, [](Document& d) { d.delete_forward(Unit::Word); });
}

TEST(Backspace, KeepsLinesOutsideBlocks) {
  const Case cases[] = {
      {"[x]: /url‸\n\npara", "[x]: /ur‸\n\npara"}, {"a\n\n[x]: /u\n\n‸b", "a\n\n[x]: /u‸b"},
      {"a\n\n[x]: /u\n‸\nb", "a\n\n[x]: /u‸\nb"},  {"[x]: /u\n‸[y]: /v\n\np", "[x]: /u‸[y]: /v\n\np"},
      {"‸[x]: /u\n\np", "‸[x]: /u\n\np"},          {"[x]: /u\r\n‸[y]: /v\r\n\r\np", "[x]: /u‸[y]: /v\r\n\r\np"},
  };
  for (const auto& c : cases) check(c, [](Document& d) { d.backspace(Unit::Grapheme); });
  check({"[x]: /url here‸\n\np", "[x]: /url ‸\n\np"}, [](Document& d) { d.backspace(Unit::Word); });
}

// Bold and italic wrap the selection, or unwrap it when the marker stands on both sides; the selection
// keeps covering the same text, anchor on the left.
TEST(ToggleWrap, WrapsAndUnwraps) {
  struct WrapCase {
    std::string marker;
    Case c;
  } cases[] = {
      {"**", {"a‸", "a**‸**"}},           {"*", {"a‸", "a*‸*"}},
      {"**", {"a ◊x‸ b", "a **◊x‸** b"}}, {"**", {"a **◊x‸** b", "a ◊x‸ b"}},
      {"**", {"a ‸x◊ b", "a **◊x‸** b"}}, {"*", {"***◊x‸***", "**◊x‸**"}},
      {"*", {"**◊x‸**", "***◊x‸***"}},    {"*", {"*◊x‸*", "◊x‸"}},
      {"~~", {"◊gone‸", "~~◊gone‸~~"}},   {"~~", {"~~◊gone‸~~", "◊gone‸"}},
      {"~~", {"~◊x‸~~", "~~~◊x‸~~~~"}},  // one tilde before is not enough
      {"`", {"◊code‸", "`◊code‸`"}},      {"`", {"`◊code‸`", "◊code‸"}},
      {"**", {"◊a\nb‸", "**◊a\nb‸**"}},
  };
  for (const WrapCase& w : cases) check(w.c, [&](Document& d) { d.toggle_wrap(w.marker); });
}

// Pressed again with the caret right before the closing marker of its pair (just inserted, or ending a span
// of that marker), the key steps the caret past the marker: nothing is edited, no undo step. Where a run of
// asterisks closes bold and italic at once, the inner span's marker comes first; ending the outer span
// steps past the whole run.
TEST(ToggleWrap, PressedAgainStepsPastTheClosingMarker) {
  struct WrapCase {
    std::string marker;
    Case c;
  } cases[] = {
      {"**", {"This is **bold‸** and", "This is **bold**‸ and"}},
      {"*", {"and *italic‸* text.", "and *italic*‸ text."}},
      {"**", {"a**‸**", "a****‸"}},
      {"*", {"a*‸*", "a**‸"}},
      {"~~", {"~~gone‸~~", "~~gone~~‸"}},
      {"`", {"`code‸`", "`code`‸"}},
      {"*", {"**a *b‸***", "**a *b*‸**"}},
      {"**", {"**a *b‸***", "**a *b***‸"}},
      {"**", {"***x‸***", "***x**‸*"}},
      {"*", {"***x‸***", "***x***‸"}},
      // Not before a closing marker: a new pair.
      {"*", {"a**‸**", "a***‸***"}},
      {"**", {"a*‸*", "a***‸***"}},
      {"**", {"**bold** and ‸**x**", "**bold** and **‸****x**"}},
      {"*", {"**bold‸**", "**bold*‸***"}},
  };
  for (const WrapCase& w : cases) check(w.c, [&](Document& d) { d.toggle_wrap(w.marker); });
}

// Typed as a person would: each key pressed twice around its words leaves no stray markers.
TEST(ToggleWrap, BoldAndItalicTypedAroundWords) {
  Document doc = marked("‸");
  const auto type = [&](std::string_view text) { doc.insert(text); };
  type("This is ");
  doc.toggle_wrap("**");
  type("bold");
  doc.toggle_wrap("**");
  type(" and ");
  doc.toggle_wrap("*");
  type("italic");
  doc.toggle_wrap("*");
  type(" text.");
  EXPECT_EQ(doc.text(), "This is **bold** and *italic* text.");
}

TEST(ToggleWrap, UndoAndRedoRestoreTheSelection) {
  Document doc = marked("a ‸x◊ b");
  doc.toggle_wrap("**");
  EXPECT_EQ(shown(doc), "a **◊x‸** b");
  doc.toggle_wrap("**");
  EXPECT_EQ(shown(doc), "a ◊x‸ b");
  doc.undo();
  EXPECT_EQ(shown(doc), "a **◊x‸** b");
  doc.undo();
  EXPECT_EQ(shown(doc), "a ‸x◊ b");
  doc.redo();
  EXPECT_EQ(shown(doc), "a **◊x‸** b");
}

}  // namespace
}  // namespace pennet_editor::state
