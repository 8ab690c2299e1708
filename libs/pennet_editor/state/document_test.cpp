#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pennet_editor/state.h"
#include "pennet_editor/state/marked_text.h"

namespace pennet_editor::state {
namespace {

using base::kMillisecond;
using base::kSecond;

using testing::marked;

TEST(Document, LineEndingFollowsTheMajority) {
  // "\r\n" only when twice the CRLF count exceeds the count of all line feeds.
  const std::pair<std::string, std::string> cases[] = {
      {"a\r\nb\r\nc\nd", "\r\n"},  // 4 > 3
      {"a\r\nb\nc", "\n"},         // 2 > 2 fails
      {"", "\n"},
      {"no break", "\n"},
      {"a\r\n", "\r\n"},
  };
  for (const auto& [text, ending] : cases) EXPECT_EQ(Document(text).line_ending(), ending) << text;
}

TEST(Document, TitleBlockFollowsEdits) {
  // Each edit is one splice of the note; the title block is the first level-1 heading among the blocks.
  const std::string note = "intro\n\nmore\n\n# Title\n\ntext\n\n# Second\n";
  struct Case {
    std::uint64_t start, end;
    std::string with;
    std::optional<std::uint64_t> title;
  };
  const Case cases[] = {
      {0, 0, "x", 2},              // typing before it: it stays block 2
      {2, 2, "\n\n", 3},           // a paragraph split before it moves it on
      {0, 7, "", 1},               // a paragraph removed before it moves it back
      {13, 15, "", 4},             // its "# " removed: the next level-1 heading names the note
      {13, 14, "##", 4},           // made level 2: likewise
      {0, 0, "# First\n\n", 0},    // a heading put before it takes over
      {13, 37, "", std::nullopt},  // both headings gone
      {28, 29, "", 2},             // the second one's "#" removed: the first stays
  };
  for (const Case& c : cases) {
    Document doc(note);
    doc.splice(c.start, c.end, c.with);
    EXPECT_EQ(doc.title_block(), c.title) << c.start << "-" << c.end << " " << c.with << ":\n" << doc.text();
  }
}

// Offsets of an older revision map through what was inserted and removed since: before a change they stay,
// after it they move with the text, text inserted right at one goes before it, and a removed offset lands
// at the end of what replaced it. Too old a revision maps nowhere.
TEST(Document, OffsetsMapThroughLaterEdits) {
  Document doc("0123456789");
  const std::uint64_t start = doc.revision();
  doc.replace(2, 2, "ab");                                 // 01ab23456789
  doc.replace(6, 8, "X");                                  // 01ab23X6789: "45" gone
  doc.apply_external({Edit{0, 0, "<"}, Edit{9, 11, ""}});  // <01ab23X67: "89" gone, one change
  const std::pair<Offset, Offset> cases[] = {
      {0, 1}, {1, 2}, {2, 5}, {3, 6}, {4, 8}, {5, 8}, {6, 8}, {7, 9}, {8, 10}, {9, 10}, {10, 10},
  };
  for (const auto& [was, is] : cases) EXPECT_EQ(doc.map_since(start, was), is) << was;
  EXPECT_EQ(doc.map_since(doc.revision(), 7), 7u);
  for (int i = 0; i < 70; ++i) doc.replace(0, 0, "z");
  EXPECT_EQ(doc.map_since(start, 3), std::nullopt);
}

TEST(Document, NewPutsTheCaretAtTheFirstContent) {
  const std::pair<std::string, Offset> cases[] = {{"# Title", 2}, {"", 0}, {"\n\n- [ ] x", 8}};
  for (const auto& [text, caret] : cases) {
    const Document doc(text);
    EXPECT_EQ(doc.anchor(), caret) << text;
    EXPECT_EQ(doc.head(), caret) << text;
    EXPECT_EQ(doc.revision(), 0u);
    EXPECT_TRUE(doc.history().undo_steps().empty());
    EXPECT_FALSE(doc.changed_at());
  }
}

TEST(Document, TypingWithinASecondIsOneStep) {
  base::FakeClock clock;
  Document doc = marked("x‸", clock);
  for (const char* c : {"a", "b", "c"}) {
    doc.insert(c);
    clock.advance(300 * kMillisecond);
  }
  EXPECT_EQ(doc.text(), "xabc");
  ASSERT_EQ(doc.history().undo_steps().size(), 1u);
  EXPECT_EQ(doc.history().undo_steps()[0].changes.size(), 3u);
  doc.undo();
  EXPECT_EQ(doc.text(), "x");
  EXPECT_EQ(doc.head(), 1u);
  EXPECT_EQ(doc.anchor(), 1u);
}

// Each case types the keys in turn, waiting `pause` before each; `steps` undo steps result.
TEST(Document, UndoGrouping) {
  struct Case {
    std::vector<std::string> keys;
    base::Nanos pause;
    std::size_t steps;
    std::string after_one_undo;
  };
  const Case cases[] = {
      {{"a", " ", "b"}, 0, 2, "a"},         // white space starts a step; 'b' extends it
      {{"a", "b"}, kSecond, 2, "a"},        // a whole second apart
      {{"a", "b"}, kSecond - 1, 1, ""},     // just under a second
      {{"a", "\t", "b"}, 0, 2, "a"},        // a tab is white space too
      {{"a", "\xC2\xA0", "b"}, 0, 2, "a"},  // so is a no-break space
      {{"ab", "cd"}, 0, 1, ""},             // pasted runs without blanks join as well
  };
  for (const auto& c : cases) {
    base::FakeClock clock;
    Document doc = marked("‸", clock);
    for (const auto& k : c.keys) {
      clock.advance(c.pause);
      doc.insert(k);
    }
    EXPECT_EQ(doc.history().undo_steps().size(), c.steps) << c.keys.size() << " keys, pause " << c.pause;
    doc.undo();
    EXPECT_EQ(doc.text(), c.after_one_undo);
  }
}

TEST(Document, MovingTheCaretStartsAStep) {
  base::FakeClock clock;
  Document doc = marked("x‸y", clock);
  doc.insert("a");
  doc.place_caret(0);
  doc.insert("b");
  EXPECT_EQ(doc.text(), "bxay");
  EXPECT_EQ(doc.history().undo_steps().size(), 2u);
}

TEST(Document, CommandsAreStepsOfTheirOwn) {
  base::FakeClock clock;
  Document doc = marked("‸", clock);
  doc.insert("a");
  doc.splice(1, 1, "!");
  doc.insert("b");
  EXPECT_EQ(doc.text(), "a!b");
  ASSERT_EQ(doc.history().undo_steps().size(), 3u);
  EXPECT_EQ(doc.history().undo_steps()[1].kind, EditKind::Command);
  // A table edit (kind 1) never extends, but typing may extend it.
  doc.apply({Edit{3, 3, "t"}}, EditKind::Table, 4);
  doc.apply({Edit{4, 4, "u"}}, EditKind::TableWord, 5);
  doc.apply({Edit{5, 5, "v"}}, EditKind::Typing, 6);
  ASSERT_EQ(doc.history().undo_steps().size(), 4u);
  EXPECT_EQ(doc.history().undo_steps().back().kind, EditKind::Table);
  EXPECT_EQ(doc.history().undo_steps().back().changes.size(), 3u);
}

TEST(Document, UndoAndRedoRestoreTextAndSelection) {
  base::FakeClock clock;
  Document doc = marked("‸hello world", clock);
  doc.select({6, 11});
  doc.insert("there");
  EXPECT_EQ(doc.text(), "hello there");
  const std::uint64_t revision = doc.revision();
  doc.undo();
  EXPECT_EQ(doc.text(), "hello world");
  EXPECT_EQ(doc.anchor(), 6u);
  EXPECT_EQ(doc.head(), 11u);
  EXPECT_EQ(doc.revision(), revision + 1);
  doc.redo();
  EXPECT_EQ(doc.text(), "hello there");
  EXPECT_EQ(doc.anchor(), 11u);
  EXPECT_EQ(doc.head(), 11u);
  EXPECT_EQ(doc.revision(), revision + 2);
  // A new edit after an undo empties the redo list.
  doc.undo();
  clock.advance(2 * kSecond);
  doc.insert("!");
  EXPECT_TRUE(doc.history().redo_steps().empty());
  doc.redo();
  EXPECT_EQ(doc.text(), "hello !");
  // Nothing to undo or redo changes nothing.
  Document fresh("x");
  fresh.undo();
  fresh.redo();
  EXPECT_EQ(fresh.revision(), 0u);
}

TEST(Document, RedoKeepsTheStepsTime) {
  base::FakeClock clock;
  Document doc = marked("‸", clock);
  doc.insert("a");
  const base::Instant typed = doc.history().undo_steps().back().time;
  clock.advance(5 * kSecond);
  doc.undo();
  doc.redo();
  EXPECT_EQ(doc.history().undo_steps().back().time, typed);
  EXPECT_EQ(doc.changed_at(), clock.now());
}

TEST(Document, EditsAtOneOffsetApplyInTheGivenOrder) {
  Document doc("ab");
  doc.apply({Edit{1, 1, "x"}, Edit{1, 1, "y"}}, EditKind::Command, std::nullopt);
  EXPECT_EQ(doc.text(), "ayxb");
  // Larger starts go first, so earlier ranges stay valid.
  Document two("abcd");
  two.apply({Edit{0, 1, "A"}, Edit{3, 4, "DD"}}, EditKind::Command, 0);
  EXPECT_EQ(two.text(), "AbcDD");
  two.undo();
  EXPECT_EQ(two.text(), "abcd");
}

// Ranges apart from each other are spliced in one pass; the text, the recorded changes and undo are those of
// applying them one by one, largest start first, as touching and overlapping ranges still are.
TEST(Document, ManyEditsGiveTheTextOfOneByOne) {
  const std::string text = "zero\none\ntwo\nthree\nfour\n";
  const std::vector<std::vector<Edit>> cases = {
      {{0, 4, "0"}, {9, 12, "2"}, {19, 23, "4"}, {5, 5, "+"}},
      {{0, 2, "A"}, {2, 4, "B"}},    // touching
      {{3, 8, "x"}, {5, 6, "y"}},    // overlapping
      {{5, 5, "p"}, {5, 5, "q"}},    // one offset
      {{24, 99, "!"}, {0, 0, "^"}},  // clamped at the end
  };
  for (const auto& edits : cases) {
    Document doc(text);
    doc.apply(edits, EditKind::External, std::nullopt);
    std::string expected = text;
    std::vector<Edit> sorted = edits;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Edit& a, const Edit& b) { return a.start > b.start; });
    for (const Edit& e : sorted) {
      const uint64_t start = std::min<uint64_t>(e.start, expected.size());
      const uint64_t end = std::max(start, std::min<uint64_t>(e.end, expected.size()));
      expected.replace(start, end - start, e.text);
    }
    EXPECT_EQ(doc.text(), expected);
    EXPECT_EQ(doc.history().undo_steps().back().changes.size(), edits.size());
    doc.undo();
    EXPECT_EQ(doc.text(), text);
  }
}

TEST(Document, EditRangesAreClampedToCharacters) {
  Document doc("a\xC3\xA9z");  // a é z
  doc.apply({Edit{2, 99, "!"}}, EditKind::Command, 99);
  EXPECT_EQ(doc.text(), "a!");
  EXPECT_EQ(doc.head(), 2u);
  EXPECT_EQ(doc.history().undo_steps().back().changes[0], (Change{"\xC3\xA9z", "!", 1}));
}

TEST(Document, TextArrivesInTheDocumentsLineEnding) {
  const struct {
    std::string text;
    std::string typed;
    std::string result;
  } cases[] = {
      {"a\r\nb\r\n", "\n", "\r\n"},
      {"a\r\nb\r\n", "x\r\ny\nz", "x\r\ny\r\nz"},
      {"a\nb\n", "x\r\ny\nz", "x\ny\nz"},
      {"a\r\nb\r\n", "x\ry", "x\ry"},  // no line feed: unchanged, lone CR included
  };
  for (const auto& c : cases) {
    Document doc = marked("‸" + c.text);
    doc.insert(c.typed);
    EXPECT_EQ(doc.text(), c.result + c.text) << c.typed;
    EXPECT_EQ(doc.head(), c.result.size());
  }
}

TEST(Document, WithLineEnding) {
  EXPECT_EQ(with_line_ending("\r\n", "a\nb\r\nc\r"), "a\r\nb\r\nc\r");
  EXPECT_EQ(with_line_ending("\n", "a\r\n\r\nb"), "a\n\nb");
  EXPECT_EQ(with_line_ending("\n", "\r\r"), "\r\r");
}

TEST(Document, ReplaceAndSplicePlaceTheCaretAfterTheText) {
  Document doc("abc");
  doc.replace(1, 2, "XY");
  EXPECT_EQ(doc.text(), "aXYc");
  EXPECT_EQ(doc.head(), 3u);
  EXPECT_EQ(doc.history().undo_steps().back().kind, EditKind::Typing);
  doc.splice(0, 1, "", 2);
  EXPECT_EQ(doc.text(), "XYc");
  EXPECT_EQ(doc.head(), 2u);
  EXPECT_EQ(doc.history().undo_steps().back().kind, EditKind::Command);
}

TEST(Document, InsertReplacesTheMarkedRange) {
  Document doc("hello");
  doc.set_marked(pennet_doc::Range{1, 3});
  doc.place_caret(5);
  doc.insert("E");
  EXPECT_EQ(doc.text(), "hElo");
  EXPECT_EQ(doc.head(), 2u);
  EXPECT_FALSE(doc.marked());
}

TEST(Document, TypingIntoAGapPadsTheText) {
  Document doc = marked("A\n‸\nB");
  doc.insert("x");
  EXPECT_EQ(doc.text(), "A\n\nx\n\nB");
  EXPECT_EQ(doc.head(), 4u);
  ASSERT_EQ(doc.blocks().size(), 3u);
}

TEST(Document, ComposeInAGap) {
  base::FakeClock clock;
  Document doc = marked("A\n‸\nB", clock);
  doc.compose(std::nullopt, "k", std::nullopt);
  EXPECT_EQ(doc.text(), "A\n\nk\n\nB");
  EXPECT_EQ(doc.marked(), (pennet_doc::Range{3, 4}));
  EXPECT_EQ(doc.head(), 4u);
  // The composition goes on over the marked range, without more padding.
  doc.compose(std::nullopt, "ka", pennet_doc::Range{1, 1});
  EXPECT_EQ(doc.text(), "A\n\nka\n\nB");
  EXPECT_EQ(doc.marked(), (pennet_doc::Range{3, 5}));
  EXPECT_EQ(doc.head(), 4u);
  EXPECT_EQ(doc.anchor(), 4u);
  // Committing: the marked range is replaced by typing.
  doc.insert("\xE3\x81\x8B");  // か
  EXPECT_EQ(doc.text(), "A\n\n\xE3\x81\x8B\n\nB");
  EXPECT_FALSE(doc.marked());
  doc.compose(std::nullopt, "z", std::nullopt);
  doc.compose(std::nullopt, "", std::nullopt);
  EXPECT_FALSE(doc.marked());
  EXPECT_EQ(doc.text(), "A\n\n\xE3\x81\x8B\n\nB");
}

TEST(Document, EmptyEditListParsesAndRecordsAStep) {
  Document doc("a");
  doc.apply({}, EditKind::Command, std::nullopt);
  EXPECT_EQ(doc.revision(), 1u);
  ASSERT_EQ(doc.history().undo_steps().size(), 1u);
  EXPECT_TRUE(doc.history().undo_steps()[0].changes.empty());
  EXPECT_EQ(doc.blocks(), pennet_doc::block::parse_blocks("a", true).blocks);
}

TEST(Document, ApplyKeepsBlocksAndBlanksCurrent) {
  Document doc = marked("a\n\nb‸");
  doc.splice(4, 4, "\n\n\n\nc");
  EXPECT_EQ(doc.blocks(), pennet_doc::block::parse_blocks(doc.text(), true).blocks);
  EXPECT_EQ(doc.blanks(), blank_rows(doc.text(), doc.blocks()));
  EXPECT_EQ(doc.blanks().size(), 1u);
  EXPECT_TRUE(doc.changed_at());
}

}  // namespace
}  // namespace pennet_editor::state
