#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "pennet_editor/state.h"
#include "pennet_editor/state/marked_text.h"

namespace pennet_editor::state {
namespace {

using testing::Case;
using testing::check;
using testing::marked;
using testing::shown;

// Runs `command` on each case (texts in the notation of marked_text.h): the text, the caret, blocks that stay
// current, and one undo step that undo and redo take back and restore (or nothing when the text stays).
void run(const std::vector<Case>& cases, const std::function<void(Document&)>& command) {
  for (const auto& c : cases) check(c, command);
}

TEST(Enter, ContinuesLists) {
  run(
      {
          {"- a‸", "- a\n- ‸"},
          {"* a‸", "* a\n* ‸"},
          {"3) x‸", "3) x\n4) ‸"},
          {"1. a\n2. b‸", "1. a\n2. b\n3. ‸"},
          {"9. a‸", "9. a\n10. ‸"},
          {"- [x] done‸", "- [x] done\n- [ ] ‸"},
          {"- a‸b", "- a\n- ‸b"},
          {"3. ‸x", "4. \n3. ‸x"},  // at the content start: a new empty item above
          {"- a\n  - b‸", "- a\n  - b\n  - ‸"},
          {"> - q‸", "> - q\n> - ‸"},
      },
      [](Document& d) { d.enter(); });
}

// Regression: an ordered task item went on with the first character of its marker text, "1 [ ] ", which
// is no list item. It goes on with the next number, its delimiter and an empty box.
TEST(Enter, ContinuesOrderedTaskLists) {
  run(
      {
          {"1. [ ] a‸", "1. [ ] a\n2. [ ] ‸"},
          {"3) [x] a‸", "3) [x] a\n4) [ ] ‸"},
          {"1. [ ] ‸a", "2. [ ] \n1. [ ] ‸a"},
          {"> 9. [ ] a‸", "> 9. [ ] a\n> 10. [ ] ‸"},
      },
      [](Document& d) { d.enter(); });
}

TEST(Enter, EmptyItemEndsTheList) {
  run(
      {
          {"- a\n- ‸", "- a\n\n‸"},    // the former item becomes a paragraph of its own
          {"- a\n\n- ‸", "- a\n\n‸"},  // after an empty line only the marker goes
          {"- ‸", "‸"},
          {"- a\n\n  - ‸", "- a\n\n  ‸"},  // a nested item keeps its indentation
      },
      [](Document& d) { d.enter(); });
}

// Regression: Enter on the empty "> " line that Enter had opened left that line in the note. It is left
// the way an empty list item is: its innermost quote mark goes, and right after the quote's text the line
// becomes a blank line.
TEST(Enter, EmptyQuoteLineEndsTheQuote) {
  run(
      {
          {"> q\n> ‸", "> q\n\n‸"},
          {"> q\n>‸", "> q\n\n‸"},
          {"> q\n\n> ‸", "> q\n\n‸"},          // after an empty line only the mark goes
          {"> > q\n> > ‸", "> > q\n> ‸"},      // one level out
          {"> q\n> ‸\n> r", "> q\n\n‸\n> r"},  // the quote splits in two
          {"> ‸", "‸"},
          {"- > a\n  > ‸", "- > a\n  ‸"},  // the list item's indentation stays
          {"> q\r\n> ‸", "> q\r\n\r\n‸"},
      },
      [](Document& d) { d.enter(); });
}

TEST(Enter, OtherBlocks) {
  run(
      {
          {"para‸", "para\n\n‸"},
          {"ab‸cd", "ab\n\n‸cd"},
          {"# ‸Title", "\n\n# ‸Title"},  // a blank line opens above the heading
          {"# Ti‸tle", "# Ti\n\n‸tle"},
          {"‸para", "\n\n‸para"},
          {"> q‸", "> q\n> ‸"},
          {"> > q‸", "> > q\n> > ‸"},
          {"```\n    code‸\n```", "```\n    code\n    ‸\n```"},
          {"```\n> x‸\n```", "```\n> x\n> ‸\n```"},
      },
      [](Document& d) { d.enter(); });
}

TEST(Enter, Gaps) {
  run(
      {
          {"A\n‸\nB", "A\n\n\n‸\n\nB"},                  // one blank line: three line endings, a blank line each side
          {"A\n\n‸\nB", "A\n\n\n‸\n\nB"},                // two: two at the last line
          {"A\n\n\n\n‸\n\n\nB", "A\n\n\n\n\n‸\n\n\nB"},  // inside five: one at the caret's line
          {"A\n‸\n\n\n\n\nB", "A\n\n\n\n\n‸\n\nB"},      // on the first of five: one at the last line
          {"A\n\n‸", "A\n\n\n‸\n"},
      },
      [](Document& d) { d.enter(); });
}

TEST(Enter, CrlfDocumentsGetCrlf) {
  run(
      {
          {"x\r\n\r\n- a‸", "x\r\n\r\n- a\r\n- ‸"},
          {"x\r\n\r\npara‸", "x\r\n\r\npara\r\n\r\n‸"},
      },
      [](Document& d) { d.enter(); });
}

TEST(Enter, OverASelectionDeletesItFirst) {
  Document doc = marked("a‸bc◊d");
  doc.enter();
  EXPECT_EQ(shown(doc), "a\n\n‸d");
  EXPECT_EQ(doc.history().undo_steps().size(), 2u);
}

TEST(LineBreak, ContinuesTheBlock) {
  run(
      {
          {"- a‸", "- a\n  ‸"},
          {"1. a‸", "1. a\n   ‸"},
          {"para‸", "para\n‸"},
          {"> - a‸", "> - a\n>   ‸"},
          {"> q‸", "> q\n> ‸"},
          {"# T‸", "# T\n  ‸"},
      },
      [](Document& d) { d.line_break(); });
  Document doc = marked("a◊bc‸d");
  doc.line_break();
  EXPECT_EQ(shown(doc), "a\n‸d");
}

// Shift-Enter in a list item opens a continuation line of the item: what is typed there stays on that line,
// in the item, instead of starting a paragraph of its own after a blank line.
TEST(LineBreak, TypingOnTheContinuationLineStaysInTheItem) {
  for (const auto& [text, after] : std::vector<std::pair<std::string, std::string>>{
           {"- a‸", "- a\n  c‸"},
           {"* a‸", "* a\n  c‸"},
           {"+ a‸", "+ a\n  c‸"},
           {"1. a‸", "1. a\n   c‸"},
           {"10) a‸", "10) a\n    c‸"},
           {"- [ ] a‸", "- [ ] a\n      c‸"},
           {"- [x] a‸", "- [x] a\n      c‸"},
           {"- a\n  - b‸", "- a\n  - b\n    c‸"},
           {"- a‸\n\nnext", "- a\n  c‸\n\nnext"},
           {"- a‸\n- b", "- a\n  c‸\n- b"},
           {"> q‸", "> q\n> c‸"},
           {"> - a‸", "> - a\n>   c‸"},
       }) {
    SCOPED_TRACE(text);
    Document doc = marked(text);
    doc.line_break();
    doc.insert("c");
    EXPECT_EQ(shown(doc), after);
    const auto index = doc.block_at(doc.head());
    ASSERT_TRUE(index);
    EXPECT_LT(doc.blocks()[*index].line_start, doc.text().rfind('\n', doc.head()))
        << "the typed text continues the block of the line above";
  }
}

// Enter in a code fence that is not closed yet (a code block to the end of the note) inserts one line ending,
// as in a closed block; the closing fence typed afterwards ends the block.
TEST(Enter, InAnUnclosedCodeFence) {
  for (const std::string before : {"", "Intro\n\n", "- item\n\n"}) {
    SCOPED_TRACE(before);
    Document doc(before);
    doc.place_caret(before.size());
    doc.insert("```python");
    doc.enter();
    doc.insert("print('hi')");
    doc.enter();
    doc.insert("```");
    EXPECT_EQ(doc.text(), before + "```python\nprint('hi')\n```");
  }
}

TEST(Indent, Tab) {
  run(
      {
          {"1. a\n2. ‸b", "1. a\n   2. ‸b"},  // under the text of '1. '
          {"10) a\n11) ‸b", "10) a\n    11) ‸b"},
          {"- [ ] a\n- [ ] ‸b", "- [ ] a\n  - [ ] ‸b"},
          {"para\n\n1. ‸a", "para\n\n  1. ‸a"},  // the block above has another depth
          {"- ‸a", "  - ‸a"},
          {"A\n\n‸\n\nB", "A\n\n‸\n\nB"},  // on a blank line: nothing
      },
      [](Document& d) { d.indent(false); });
}

TEST(Indent, TabInAPlainBlockTypesATab) {
  Document doc = marked("a◊bc‸d");
  doc.indent(false);
  EXPECT_EQ(shown(doc), "a\t‸d");
  EXPECT_EQ(doc.history().undo_steps().back().kind, EditKind::Typing);
}

TEST(Indent, ShiftTab) {
  run(
      {
          {"- x\n  - y\n    - ‸z", "- x\n  - y\n  - ‸z"},  // the block above has another depth: m = 2
          {"- a\n   - ‸b", "- a\n - ‸b"},
          {"- a\n  - ‸b", "- a\n- ‸b"},    // no more spaces than the width: all of them
          {"- a\n\t- ‸b", "- a\n\t- ‸b"},  // a tab is not a space
          {"> - ‸a", "> - ‸a"},
          {"- ‸a", "- ‸a"},
          {"pa‸ra", "pa‸ra"},
      },
      [](Document& d) { d.indent(true); });
}

TEST(DropMarker, CutsAtTheInnermostMark) {
  run(
      {
          {"## ‸T", "‸T"},
          {"> > ‸q", "> ‸q"},
          {"> ‸q", "‸q"},
          {"para\n- ‸x", "para\n\n‸x"},
          {"  - a\n    - ‸b", "  - a\n    ‸b"},
      },
      [](Document& d) { d.drop_marker(d.blocks()[*d.block_at(d.head())]); });
}

TEST(Gap, LinesAroundTheOffset) {
  const Document doc("A\n\n \n\nB\n");
  EXPECT_EQ(doc.gap_at(0), std::nullopt);  // in a block
  EXPECT_EQ(doc.gap_at(3), (Gap{{2, 3, 5}, 1}));
  EXPECT_EQ(doc.gap_at(8), (Gap{{8}, 0}));  // the empty line after the final line feed
  EXPECT_EQ(Document("\n\n").gap_at(1), (Gap{{0, 1, 2}, 1}));
}

TEST(Gap, Padding) {
  using Pad = std::pair<std::string, std::string>;
  const std::pair<std::string, Pad> cases[] = {
      {"A\n‸\nB", {"\n", "\n"}},
      {"A\n\n‸\n\nB", {"", ""}},          // the middle of three: blank lines on both sides already
      {"A\n\n\n‸\n\n\nB", {"\n", "\n"}},  // line 2 of 5
      {"A\n‸\n\n\n\nB", {"\n", ""}},      // line 0 of 4
      {"‸\n\nB", {"", ""}},               // the gap starts the note
      {"A\n‸", {"\n", ""}},               // no line feed after the last line
      {"A\r\n‸\r\nB", {"\r\n", "\r\n"}},  // a line of a lone CR is blank; the document is CRLF
      {"A‸", {"", ""}},
  };
  for (const auto& [text, pad] : cases) {
    const Document doc = marked(text);
    EXPECT_EQ(doc.gap_padding(doc.head()), pad) << text;
  }
}

}  // namespace
}  // namespace pennet_editor::state
