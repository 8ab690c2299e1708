// Hit tests and caret motion on offscreen editor windows: display indices and note offsets under points
// of the last frame's rows, the 3D model under a point, and the keys Up, Down, Home, End, Cmd-Backspace
// and Cmd-Delete as key events sent to the window.
#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "base/unicode.h"
#include "pennet_doc/slash.h"
#include "pennet_editor/view/keys.h"
#include "pennet_editor/view/test_support.h"
#include "ui/ime.h"
#include "ui/keymap.h"
#include "ui/window.h"

namespace pennet_editor::view {
namespace {

class CaretTest : public EditorWindowTest {
 protected:
  CaretTest() { bind_keys(app); }

  // A keystroke as Qt delivers it to the window, which resolves it through the keymap and dispatches its
  // action to the focused page; a frame is drawn after it, so the next key sees the rows it laid out.
  void key(std::string_view keystroke) {
    const auto stroke = ui::Keystroke::parse(keystroke);
    ASSERT_TRUE(stroke) << keystroke;
    static const std::map<std::string, int, std::less<>> qt_keys = {
        {"up", Qt::Key_Up},     {"down", Qt::Key_Down}, {"left", Qt::Key_Left},           {"right", Qt::Key_Right},
        {"home", Qt::Key_Home}, {"end", Qt::Key_End},   {"backspace", Qt::Key_Backspace}, {"delete", Qt::Key_Delete},
    };
    const auto qt_key = qt_keys.find(stroke->key);
    ASSERT_NE(qt_key, qt_keys.end()) << keystroke;
    Qt::KeyboardModifiers mods;
    if (stroke->modifiers.command) mods |= Qt::ControlModifier;
    if (stroke->modifiers.control) mods |= Qt::MetaModifier;
    if (stroke->modifiers.shift) mods |= Qt::ShiftModifier;
    if (stroke->modifiers.alt) mods |= Qt::AltModifier;
    QKeyEvent press(QEvent::KeyPress, qt_key->second, mods);
    QCoreApplication::sendEvent(window->qt_content(), &press);
    redraw();
  }
  void keys(const std::vector<std::string>& strokes) {
    for (const auto& k : strokes) key(k);
  }
};

// The window point of a note offset in the first row holding it.
ui::Point point_of(const std::vector<PlacedRow>& rows, Offset offset) {
  for (const PlacedRow& g : rows)
    if (g.holds(offset)) return g.point_of(offset);
  ADD_FAILURE() << "no row holds " << offset;
  return {};
}

// Keys from a caret written in the text to the selection they leave.
TEST_F(CaretTest, KeysMoveTheCaret) {
  struct Case {
    const char* before;
    std::vector<std::string> keys;
    const char* after;
  };
  const Case cases[] = {
      // Down keeps the x of the line it started from through a short line...
      {"aaaa aaaa a‸aaa\nab\naaaa aaaa aaaa", {"down"}, "aaaa aaaa aaaa\nab‸\naaaa aaaa aaaa"},
      {"aaaa aaaa a‸aaa\nab\naaaa aaaa aaaa", {"down", "down"}, "aaaa aaaa aaaa\nab\naaaa aaaa a‸aaa"},
      {"aaaa aaaa aaaa\nab\naaaa aaaa a‸aaa", {"up", "up"}, "aaaa aaaa a‸aaa\nab\naaaa aaaa aaaa"},
      // ...and loses it after any other motion.
      {"aaaa aaaa a‸aaa\nab\naaaa aaaa aaaa", {"down", "left", "down"}, "aaaa aaaa aaaa\nab\na‸aaa aaaa aaaa"},
      {"aaaa aaaa a‸aaa\nab\naaaa aaaa aaaa", {"down", "end", "down"}, "aaaa aaaa aaaa\nab\naa‸aa aaaa aaaa"},
      // Shift extends from the anchor.
      {"aaaa aaaa a‸aaa\nab\naaaa aaaa aaaa", {"shift-down", "shift-down"}, "aaaa aaaa a◊aaa\nab\naaaa aaaa a‸aaa"},
      // Up from the first row goes to the first block's content start, never down to its end; Down
      // from the last row to the last block's end.
      {"# Ti‸tle\n\npara", {"up"}, "# ‸Title\n\npara"},
      {"# Title\n\npa‸ra", {"down"}, "# Title\n\npara‸"},
      {"# Title\n\npa‸ra", {"shift-down"}, "# Title\n\npa◊ra‸"},
      // Between blocks the rows of the frame are followed: a blank row has one caret place.
      {"a‸\n\n\n\nb", {"down"}, "a\n\n‸\n\nb"},
      {"a‸\n\n\n\nb", {"down", "down"}, "a\n\n\n\nb‸"},
      // Home and End at a hidden mark: the start resolves before it, the end after it.
      {"one\n**ab** x‸", {"home"}, "one\n‸**ab** x"},
      {"x‸ **ab**\nnext", {"end"}, "x **ab**‸\nnext"},
      {"x‸ **ab**\nnext", {"shift-end"}, "x◊ **ab**‸\nnext"},
      {"one\n**ab** x‸", {"cmd-left"}, "one\n‸**ab** x"},
      // Home on a blank row stays.
      {"a\n\n‸\n\nb", {"home"}, "a\n\n‸\n\nb"},
      {"a\n\n‸\n\nb", {"end"}, "a\n\n‸\n\nb"},
      // Cmd-Backspace with a selection deletes only the selection; without one, to the line's start.
      {"ab◊cd‸ef gh", {"cmd-backspace"}, "ab‸ef gh"},
      {"abc def‸ ghi", {"cmd-backspace"}, "‸ ghi"},
      {"abc‸ def\nnext", {"cmd-delete"}, "abc‸\nnext"},
      // At the line's start already, one character goes, as Backspace would.
      {"a\nb‸c", {"home", "cmd-backspace"}, "a‸bc"},
  };
  for (const Case& c : cases) {
    open(c.before);
    keys(c.keys);
    EXPECT_EQ(note(), c.after) << c.before;
  }
}

// The goal x lives only through vertical moves on laid-out rows; any other motion drops it.
TEST_F(CaretTest, GoalXKeptByVerticalMovesOnly) {
  open("aaaa aaaa a‸aaa\nab\naaaa aaaa aaaa");
  const float x = point_of(rows(), 11).x;
  key("down");
  EXPECT_EQ(read().page.goal_x(), x);
  key("down");
  EXPECT_EQ(read().page.goal_x(), x);
  key("right");
  EXPECT_FALSE(read().page.goal_x());
  key("up");
  ASSERT_TRUE(read().page.goal_x());
  key("home");
  EXPECT_FALSE(read().page.goal_x());
}

// Home and End in a wrapped paragraph go to the edges of the visual line holding the caret.
TEST_F(CaretTest, HomeAndEndUseTheVisualLine) {
  std::string text;
  for (int i = 0; i < 60; ++i) text += "word ";
  text += "end";
  open(text);
  ASSERT_EQ(rows().size(), 1u);
  const ui::ShapedLinePtr layout = rows()[0].lines.at(0).layout;
  const std::vector<uint64_t> wraps = layout->wrap_boundaries();
  ASSERT_GE(wraps.size(), 2u) << "the paragraph must wrap at least twice";
  const Offset middle = wraps[0] + 7;
  with(editor, [&](Editor& e) { e.doc.place_caret(middle); });
  redraw();
  key("home");
  EXPECT_EQ(read().doc.head(), wraps[0]);
  with(editor, [&](Editor& e) { e.doc.place_caret(middle); });
  key("end");
  const Offset end = read().doc.head();
  EXPECT_LT(end, wraps[1]);
  EXPECT_GE(end, wraps[1] - 1);
  EXPECT_EQ(layout->sub_line_of(end), 1u) << "the end stays on the caret's visual line";
  key("shift-home");
  EXPECT_EQ(read().doc.anchor(), end);
  EXPECT_EQ(read().doc.head(), wraps[0]);
}

// Down off the last laid-out row goes on by the document's rows and drops the goal x; inside the
// laid-out rows Down lands at the goal x.
TEST_F(CaretTest, DownOffTheLaidOutRowsFollowsTheDocument) {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "para " + std::to_string(i) + "\n\n";
  open(text, std::nullopt, {600, 200});
  const PlacedRow& last = rows().back();
  ASSERT_TRUE(last.block);
  const uint64_t index = last.row.block;
  ASSERT_LT(index + 1, read().doc.blocks().size()) << "rows lie below the window";
  with(editor, [&](Editor& e) {
    e.doc.place_caret(last.block->content_start + 2);
    e.page.set_goal_x(12);
  });
  key("down");
  EXPECT_EQ(read().doc.head(), read().doc.blocks()[index + 1].content_start);
  EXPECT_FALSE(read().page.goal_x());
}

// With the slash menu open Up and Down step its highlight and wrap around; Shift moves the caret.
TEST_F(CaretTest, SlashMenuTakesUpAndDown) {
  open("/‸");
  ASSERT_TRUE(read().slash_menu.query());
  const uint64_t n = pennet_doc::slash::matching(*read().slash_menu.query()).size();
  ASSERT_GT(n, 2u);
  key("up");
  EXPECT_EQ(read().slash_menu.row(), n - 1);
  key("down");
  EXPECT_EQ(read().slash_menu.row(), 0u);
  key("down");
  EXPECT_EQ(read().slash_menu.row(), 1u);
  EXPECT_EQ(note(), "/‸");
  key("shift-up");
  EXPECT_EQ(note(), "‸/◊");
}

// A query that matches no command leaves Up and Down to the caret.
TEST_F(CaretTest, SlashMenuWithoutMatchesLeavesTheCaret) {
  open("x\n\n/zzzzzz‸");
  ASSERT_TRUE(read().slash_menu.query());
  ASSERT_TRUE(pennet_doc::slash::matching(*read().slash_menu.query()).empty());
  key("up");
  EXPECT_EQ(note(), "x‸\n\n/zzzzzz");
}

// ---- Hit tests

// Every character boundary of a row maps to a point and back: index_at(point_of(o)) is o's display
// offset, across wrapped lines with accents, CJK and astral emoji, revealed and hidden marks, and table
// cells.
TEST_F(CaretTest, IndexAtInvertsPointOf) {
  std::string wrapped;
  for (int i = 0; i < 12; ++i) wrapped += "caf\u00e9 \u6f22\u5b57 \U0001F600 na\u0131ve ";
  const struct {
    std::string text;
    Offset caret;
  } cases[] = {
      {wrapped, 0},
      {"plain **bold** and *it* x `code` y", 0},  // caret outside: every mark hidden
      {"plain **bold** and *it* x `code` y", 9},  // caret in "bold": its marks shown
      {"| a | bb |\n|---|---|\n| ccc | d\u00e9 |\n", 0},
  };
  for (const auto& c : cases) {
    open(c.text);
    with(editor, [&](Editor& e) { e.doc.place_caret(c.caret); });
    redraw();
    ASSERT_EQ(rows().size(), 1u) << c.text;
    const PlacedRow& g = rows()[0];
    const std::string& display = g.projection.text;
    std::vector<Offset> boundaries;
    for (Offset d = 0; d <= display.size(); d = base::unicode::next_grapheme(display, d)) {
      boundaries.push_back(d);
      if (d == display.size()) break;
    }
    for (const Offset d : boundaries) {
      // Points of display offsets: the line holding d, as point_of finds it for a note offset.
      const Offset source = state::source_of(g.projection, *g.block, d, state::Join::Earlier);
      const ui::Point p = g.point_of(source);
      const Offset at = g.index_at(p.x, p.y + 1);
      // A cell's end and the next cell's start are two points of one place between lines.
      if (g.projection.text[std::min<Offset>(d, display.size() - 1)] == '\n' || d == display.size()) {
        EXPECT_TRUE(at == d || at == d + 1) << c.text << " at " << d << " got " << at;
      } else {
        EXPECT_EQ(at, d) << c.text << " at " << d;
      }
    }
  }
}

// The window's input handler answers a point with the note offset under it, counted in UTF-16 units
// (an astral emoji counts two), for every character boundary of a wrapped paragraph below a heading.
TEST_F(CaretTest, CharacterIndexForPointInUtf16) {
  std::string para;
  for (int i = 0; i < 12; ++i) para += "caf\u00e9 \u6f22\u5b57 \U0001F600 na\u0131ve ";
  open("# Title\n\n" + para + "\u2038");
  ui::InputHandler* handler = window->input_handler();
  ASSERT_NE(handler, nullptr);
  const std::string text = read().doc.text();
  const auto utf16 = [&](Offset o) {
    uint64_t units = 0;
    for (Offset i = 0; i < o; ++i) {
      const auto byte = static_cast<unsigned char>(text[i]);
      if ((byte & 0xC0) != 0x80) units += byte >= 0xF0 ? 2 : 1;
    }
    return units;
  };
  const Offset start = text.find("caf");
  ASSERT_GT(rows().at(1).height, 2 * rows().at(1).line_height) << "the paragraph wraps";
  for (Offset o = start; o < text.size(); o = base::unicode::next_grapheme(text, o)) {
    const ui::Point p = point_of(rows(), o);
    EXPECT_EQ(handler->character_index_for_point({p.x, p.y + 1}), utf16(o)) << "at " << o;
  }
  // Below every row, right of the text: the note's end.
  EXPECT_EQ(handler->character_index_for_point({5000, rows().back().bottom + 300}), utf16(text.size()));
}

// Points outside the rows: below every row the last row answers, above the first line the first line.
TEST_F(CaretTest, PointsOutsideTheRows) {
  open("# Title\n\nfirst ‸line\nsecond\n\nlast words");
  const auto& r = rows();
  const PlacedRow& first = r.front();
  const PlacedRow& last = r.back();
  // Far below: the last row, on its last line, near the x.
  const ui::Point end = point_of(r, read().doc.text().size());
  EXPECT_EQ(read().offset_at({end.x + 1, last.bottom + 500}), read().doc.text().size());
  EXPECT_EQ(read().offset_at({first.origin.x - 50, last.bottom + 500}), read().doc.text().size() - 10);
  // Above the first line (inside the page's top padding): the first line.
  EXPECT_EQ(first.index_at(first.origin.x + 1, first.origin.y - 20), 0u);
  EXPECT_EQ(read().offset_at({first.origin.x - 50, 0}), 2u);
  // The row's own height range: far below its text, a row's index is still on its last line.
  const PlacedRow& para = r[1];
  EXPECT_EQ(para.index_at(para.origin.x + 1000, para.origin.y + para.height + 5), para.projection.text.size());
}

// A click in a table row lands in the cell under the pointer: of the cells at that height, the
// rightmost whose left edge is at or before it.
TEST_F(CaretTest, TableCellUnderThePointer) {
  open("| a | b |\n|---|---|\n| cc | dd |\n");
  const PlacedRow& g = rows()[0];
  ASSERT_EQ(g.lines.size(), 4u);
  const Line& dd = g.lines[3];
  const Line& cc = g.lines[2];
  const float y = g.origin.y + dd.y + 2;
  // Just right of the second cell's left edge, before its text: the start of "dd".
  EXPECT_EQ(g.index_at(g.origin.x + dd.left + 1, y), dd.start);
  // Just left of it: still the first cell, at the end of "cc".
  EXPECT_EQ(g.index_at(g.origin.x + dd.left - 1, y), cc.start + 2);
  // The note offsets: inside "dd" and inside "cc".
  const std::string& text = read().doc.text();
  EXPECT_EQ(read().offset_at({g.origin.x + dd.left + 1, y}), text.find("dd"));
  EXPECT_EQ(read().offset_at({g.origin.x + 1, y}), text.find("cc"));
}

// A line height under a pixel (a theme with tiny sizes) still answers within the row.
TEST_F(CaretTest, TinyLineHeight) {
  open("first\nsecond");
  PlacedRow g = rows()[0];
  g.line_height = 0.25f;
  for (Line& l : g.lines) l.y *= 0.25f / rows()[0].line_height;
  EXPECT_LE(g.index_at(g.origin.x + 1000, g.origin.y + 100), g.projection.text.size());
  EXPECT_EQ(g.index_at(g.origin.x - 5, g.origin.y - 5), 0u);
}

// Before the first frame nothing is under any point, and Home moves nothing; vertical motion follows the
// document's rows.
TEST_F(CaretTest, BeforeTheFirstFrame) {
  auto e = make("# Title\n\npara");
  with(e, [&](Editor& ed) {
    EXPECT_FALSE(ed.offset_at({400, 40}));
    EXPECT_FALSE(ed.link_at({400, 40}));
  });
  e.update([&](Editor& ed, EditorContext& cx) {
    ed.doc.place_caret(10);
    ed.caret_to_line_edge(state::Direction::Forward, state::Motion::Move, cx);
    EXPECT_EQ(ed.doc.head(), 10u);
    ed.move_vertically(state::Direction::Backward, state::Motion::Move, cx);
    EXPECT_EQ(ed.doc.head(), 7u) << "the heading's end";
    EXPECT_TRUE(ed.page.reveal_asked());
  });
}

// The model under a point: boxes include their left and top edges, not their right and bottom ones.
TEST_F(CaretTest, LinkAtHalfOpenBoxes) {
  auto e = make("x");
  with(e, [&](Editor& ed) {
    PlacedRow plain;
    PlacedRow model;
    model.model = "/notes/cube.glb";
    model.model_box = ui::bounds(100, 50, 200, 100);
    ed.page.keep_rows(std::vector<PlacedRow>{plain, model});
    EXPECT_EQ(ed.link_at({100, 50}), "/notes/cube.glb");
    EXPECT_EQ(ed.link_at({299.5f, 149.5f}), "/notes/cube.glb");
    EXPECT_FALSE(ed.link_at({300, 100}));
    EXPECT_FALSE(ed.link_at({150, 150}));
    EXPECT_FALSE(ed.link_at({99.9f, 100}));
  });
}

}  // namespace
}  // namespace pennet_editor::view
