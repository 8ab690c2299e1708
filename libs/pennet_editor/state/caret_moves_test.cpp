#include "pennet_editor/state/caret_moves.h"

#include <gtest/gtest.h>

#include "pennet_editor/state/marked_text.h"

namespace pennet_editor::state {
namespace {

using testing::marked;
using testing::shown;

// The document's first caret place is its first block's content start, its last the last block's end;
// without blocks they are 0 and the text's length.
TEST(DocEdges, FirstContentStartAndLastBlockEnd) {
  struct Case {
    const char* text;
    Offset start;
    Offset end;
  };
  const Case cases[] = {
      {"# T\n\npara\n\n", 2, 9}, {"- [ ] task\n- b", 6, 14}, {"plain", 0, 5}, {"", 0, 0},
      {"\n\n\n", 0, 3},          {"> quote\r\n\r\n", 2, 7},
  };
  for (const Case& c : cases) {
    Document doc(c.text);
    EXPECT_EQ(doc_start(doc), c.start) << c.text;
    EXPECT_EQ(doc_end(doc), c.end) << c.text;
  }
}

// DocStart/DocEnd move anchor and caret; the Select forms keep the anchor. Each drops the marked range.
TEST(DocEdges, JumpsMoveOrExtendAndDropTheMarkedRange) {
  struct Case {
    const char* before;
    Direction edge;
    Motion motion;
    const char* after;
  };
  const Case cases[] = {
      {"# T\n\nx‸y\n\n", Direction::Backward, Motion::Move, "# ‸T\n\nxy\n\n"},
      {"# T\n\nx‸y\n\n", Direction::Forward, Motion::Move, "# T\n\nxy‸\n\n"},
      {"# T\n\nx‸y\n\n", Direction::Backward, Motion::Extend, "# ‸T\n\nx◊y\n\n"},
      {"# T\n\n◊x‸y\n\nlast\n", Direction::Forward, Motion::Extend, "# T\n\n◊xy\n\nlast‸\n"},
      {"\n\n‸\n", Direction::Backward, Motion::Move, "‸\n\n\n"},
      {"\n\n‸\n", Direction::Forward, Motion::Move, "\n\n\n‸"},
  };
  for (const Case& c : cases) {
    Document doc = marked(c.before);
    doc.set_marked(pennet_doc::Range{0, 1});
    caret_to_doc_edge(doc, c.edge, c.motion);
    EXPECT_EQ(shown(doc), c.after) << c.before;
    EXPECT_FALSE(doc.marked()) << c.before;
  }
}

// SelectAll spans the blocks only: after a leading heading's marker, before trailing blank lines. It is no
// caret move of its own: the marked range stays.
TEST(DocEdges, SelectAllSpansTheBlocksAndKeepsTheMarkedRange) {
  Document doc = marked("# T\n\npa‸ra\n\n");
  doc.set_marked(pennet_doc::Range{5, 7});
  select_all(doc);
  EXPECT_EQ(shown(doc), "# ◊T\n\npara‸\n\n");
  EXPECT_EQ(doc.marked(), (pennet_doc::Range{5, 7}));

  Document empty("");
  select_all(empty);
  EXPECT_EQ(empty.selection(), (Selection{0, 0}));
}

// A plain character move with a selection collapses it to the side of the move; by word or extending, the
// caret steps from where it is and the anchor follows only when not extending.
TEST(StepCaret, CollapsesOrSteps) {
  struct Case {
    const char* before;
    Direction direction;
    Unit unit;
    Motion motion;
    const char* after;
  };
  constexpr auto F = Direction::Forward, B = Direction::Backward;
  constexpr auto G = Unit::Grapheme, W = Unit::Word;
  constexpr auto M = Motion::Move, E = Motion::Extend;
  const Case cases[] = {
      {"a◊bc‸d", F, G, M, "abc‸d"},
      {"a◊bc‸d", B, G, M, "a‸bcd"},
      {"a‸bc◊d", F, G, M, "abc‸d"},
      {"a‸bc◊d", B, G, M, "a‸bcd"},
      {"a◊bc‸d", F, G, E, "a◊bcd‸"},
      {"a◊bc‸d", B, G, E, "a◊b‸cd"},
      {"foo ◊b‸ar baz", F, W, M, "foo bar‸ baz"},
      {"foo b◊a‸r baz", B, W, E, "foo ‸b◊ar baz"},
      {"‸one\n\ntwo", F, G, M, "o‸ne\n\ntwo"},
      {"one‸\n\ntwo", F, G, M, "one\n\n‸two"},
      {"one\n\n‸two", B, G, M, "one‸\n\ntwo"},
      {"one two‸", F, G, M, "one two‸"},
      {"‸é!", F, G, M, "é‸!"},
  };
  for (const Case& c : cases) {
    Document doc = marked(c.before);
    doc.set_marked(pennet_doc::Range{0, 0});
    step_caret(doc, c.direction, c.unit, c.motion);
    EXPECT_EQ(shown(doc), c.after) << c.before;
    EXPECT_FALSE(doc.marked()) << c.before;
    EXPECT_EQ(doc.revision(), 0u) << "a caret move edits nothing: " << c.before;
  }
}

// Copy takes the note's own bytes between the two ends, whichever comes first, line endings included.
TEST(SelectedText, TakesTheNotesOwnBytes) {
  EXPECT_EQ(selected_text(marked("a◊b\r\nc‸d")), "b\r\nc");
  EXPECT_EQ(selected_text(marked("a‸b\r\nc◊d")), "b\r\nc");
  EXPECT_EQ(selected_text(marked("ab‸cd")), "");
}

// A highlight step wraps at both ends; quick open wraps within the 50 rows it shows.
TEST(HighlightRows, StepsWrap) {
  struct Case {
    std::uint64_t row;
    std::uint64_t count;
    Direction direction;
    std::optional<std::uint64_t> wrapped;
    std::optional<std::uint64_t> quick;
  };
  constexpr auto F = Direction::Forward, B = Direction::Backward;
  const Case cases[] = {
      {49, 60, F, 50, 0},
      {0, 60, B, 59, 49},
      {48, 60, F, 49, 49},
      {0, 3, B, 2, 2},
      {2, 3, F, 0, 0},
      {0, 1, F, 0, 0},
      {0, 1, B, 0, 0},
      {0, 50, B, 49, 49},
      {0, 0, F, std::nullopt, std::nullopt},
      {4, 0, B, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wrap_row(c.row, c.count, c.direction), c.wrapped) << c.row << " of " << c.count;
    EXPECT_EQ(quick_row(c.row, c.count, c.direction), c.quick) << c.row << " of " << c.count;
  }
}

// A display offset maps back through the segment holding it. Where two segments meet (hidden "**" between
// them in the note) the earlier segment gives the offset before the hidden mark, the later one the offset
// after it; an offset that no segment holds is the block's content start at 0, else the block's end.
TEST(DisplayToSource, SegmentsAndTheirJoins) {
  // "# **bo**ld": display "bold" from "bo" at 4 and "ld" at 8; content start 2, end 10.
  pennet_doc::Block block;
  block.content_start = 2;
  block.end = 10;
  pennet_doc::Projection proj;
  proj.text = "bold";
  proj.segments = {{4, 0, 2, {}}, {8, 2, 2, {}}};
  pennet_doc::Projection empty;
  struct Case {
    const pennet_doc::Projection* projection;
    Offset display;
    Offset earlier;
    Offset later;
  };
  const Case cases[] = {
      {&proj, 0, 4, 4},                       // the first segment starts the display text, so no content start
      {&proj, 1, 5, 5},    {&proj, 2, 6, 8},  // the join: before the hidden "**", or after it
      {&proj, 4, 10, 10},                     // the end of the last segment
      {&proj, 5, 10, 10},                     // past every segment
      {&empty, 0, 2, 2},                      // nothing shown: 0 is the content start
      {&empty, 3, 10, 10},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(source_of(*c.projection, block, c.display, Join::Earlier), c.earlier) << c.display;
    EXPECT_EQ(source_of(*c.projection, block, c.display, Join::Later), c.later) << c.display;
  }
}

// A double click's word: the first piece between word boundaries that holds the offset (ends included)
// and holds a letter or a number. Underscores join words; blanks, punctuation and emoji are no word.
TEST(WordPiece, FirstWordyPieceHoldingTheOffset) {
  struct Case {
    const char* display;
    Offset d;
    std::optional<pennet_doc::Range> word;
  };
  const Case cases[] = {
      {"foo_bar baz", 2, pennet_doc::Range{0, 7}},
      {"foo_bar baz", 7, pennet_doc::Range{0, 7}},  // its end is held too, before the blank
      {"foo_bar baz", 8, pennet_doc::Range{8, 11}},
      {"foo_bar baz", 11, pennet_doc::Range{8, 11}},
      {"a   b", 2, std::nullopt},
      {"x, y", 2, std::nullopt},
      {"x, y", 3, pennet_doc::Range{3, 4}},
      {"## Title", 1, std::nullopt},
      {"## Title", 3, pennet_doc::Range{3, 8}},
      {"caf\u00e9 42", 6, pennet_doc::Range{6, 8}},
      {"caf\u00e9 42", 2, pennet_doc::Range{0, 5}},
      {"\U0001F600 ok", 1, std::nullopt},
      {"", 0, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(word_piece(c.display, c.d), c.word) << c.display << " at " << c.d;
}

}  // namespace
}  // namespace pennet_editor::state
