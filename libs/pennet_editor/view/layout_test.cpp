// Block layout, headless: the rows of a frame laid out at chosen bounds with the built-in theme, every
// expected value computed from the theme's tokens.
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pennet_editor/view/motion.h"
#include "pennet_editor/view/test_support.h"

namespace pennet_editor::view {
namespace {

using pennet_doc::SegmentKind;

class LayoutTest : public ViewTest {
 protected:
  // The geometry of the document's row `index` in a frame.
  static const PlacedRow& row_of(const Prepainted& frame, const Editor& e, uint64_t index) {
    for (const auto& g : frame.rows)
      if (g.row == e.doc.row(index)) return g;
    ADD_FAILURE() << "row " << index << " was not laid out";
    return frame.rows.front();
  }
  // Space above row `index`: from the previous row's bottom (or the text area's top) to its text.
  float above(const Prepainted& frame, const Editor& e, uint64_t index) {
    const PlacedRow& g = row_of(frame, e, index);
    const float top = index == 0 ? theme().page.top : row_of(frame, e, index - 1).bottom;
    return g.origin.y - top;
  }
  static void place(Editor& e, uint64_t offset) { e.doc.place_caret(offset); }
};

// Space above a row depends on its kind and its neighbour; code boxes pad both ends.
TEST_F(LayoutTest, SpacingFollowsTheRowKinds) {
  const Space& s = theme().space;
  const Text& tx = theme().text;
  struct Case {
    const char* text;
    uint64_t row;
    float above, below, line_height;
  };
  const Case cases[] = {
      {"# Title\n", 0, 0, 0, tx.h1 * tx.heading_line},
      {"Para\n# Title\n", 1, s.h1_above, 0, tx.h1 * tx.heading_line},
      {"Para\n## Sub\n", 1, s.h2_above, 0, tx.h2 * tx.heading_line},
      {"Para\n###### Six\n", 1, s.heading_above, 0, tx.h6 * tx.heading_line},
      {"- one\n- two\n", 1, s.list_above, 0, tx.body * tx.body_line},
      {"- one\n> quoted\n", 1, s.block_above, 0, tx.body * tx.body_line},
      {"Para\n```\ncode\n```\n", 1, s.block_above + s.box_pad, s.box_pad, tx.code * tx.code_line},
      {"```\ncode\n```\n", 0, s.box_pad, s.box_pad, tx.code * tx.code_line},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto editor = make(c.text);
    const Prepainted frame = layout(editor);
    with(editor, [&](Editor& e) {
      const PlacedRow& g = row_of(frame, e, c.row);
      EXPECT_FLOAT_EQ(above(frame, e, c.row), c.above);
      EXPECT_FLOAT_EQ(g.bottom - (g.origin.y + g.height), c.below);
      EXPECT_FLOAT_EQ(g.line_height, c.line_height);
    });
  }
}

// A blank-line row and the caret's own row have no text, one body line and the usual space above.
TEST_F(LayoutTest, BlankAndCaretRowsAreOneBodyLine) {
  const float line = theme().text.body * theme().text.body_line;
  for (const bool caret_row : {false, true}) {
    auto editor = make("First\n\n\n\nLast\n");
    // After the last line: no block and no blank row holds the caret.
    if (caret_row) with(editor, [&](Editor& e) { place(e, e.doc.text().size()); });
    const Prepainted frame = layout(editor);
    {
      const auto want = caret_row ? state::DocRow::Tag::Caret : state::DocRow::Tag::Blank;
      bool seen = false;
      for (size_t i = 0; i < frame.rows.size(); ++i) {
        const PlacedRow& g = frame.rows[i];
        if (g.row.tag != want) continue;
        seen = true;
        EXPECT_TRUE(g.projection.text.empty());
        EXPECT_FLOAT_EQ(g.height, line);
        EXPECT_FLOAT_EQ(g.origin.y - frame.rows[i - 1].bottom, theme().space.block_above);
      }
      EXPECT_TRUE(seen) << (caret_row ? "caret row" : "blank row");
    }
  }
}

// The column is centred with the margin-note room while agents are present, never narrower than 120.
TEST_F(LayoutTest, ColumnPlacement) {
  const Page& p = theme().page;
  struct Case {
    float width;
    bool agents;
    float left, column;
  };
  const Case cases[] = {
      {1280, true, (1280 - p.column - p.margin) * 0.5f, p.column},  // 167 with the built-in theme
      {1280, false, (1280 - p.column) * 0.5f, p.column},
      {200, false, p.side, 120},  // narrower than two sides and 120
  };
  for (const auto& c : cases) {
    auto editor = make("Text\n");
    if (c.agents) with(editor, [](Editor& e) { e.agents.add_agent({"Ada", "agent"}); });
    const Prepainted frame = layout(editor, ui::bounds(0, 0, c.width, 840));
    EXPECT_FLOAT_EQ(frame.column.left(), c.left) << c.width;
    EXPECT_FLOAT_EQ(frame.column.size.width, c.column) << c.width;
    EXPECT_FLOAT_EQ(frame.rows.at(0).origin.x, c.left);
  }
  EXPECT_FLOAT_EQ((1280 - p.column - p.margin) * 0.5f, 167);
}

// A deeply indented list item still wraps, at 40 pixels.
TEST_F(LayoutTest, DeepIndentWrapsAtForty) {
  auto editor = make("- a\n  - b\n    - c\n      - d\n        - ee ff gg hh ii\n");
  const Prepainted frame = layout(editor, ui::bounds(0, 0, 200, 840));
  with(editor, [&](Editor& e) {
    const PlacedRow& g = row_of(frame, e, 4);
    // Indented so far that the 120-pixel column leaves less than 40 for the text.
    EXPECT_GT(g.origin.x - frame.column.left(), 120 - 40);
    ASSERT_EQ(g.lines.size(), 1u);
    EXPECT_FALSE(g.lines[0].layout->wrap_boundaries().empty());
    EXPECT_LE(g.lines[0].layout->width(), 40.5f);
  });
}

// Tables: columns fit their text plus padding, scale down into the column but not below the minimum, and
// with `full_width` the first column takes what is left.
TEST_F(LayoutTest, TableColumns) {
  const Table tt = theme().table;  // a copy: the theme is replaced below
  {
    auto editor = make("| a | b |\n|---|--:|\n| x | 1 |\n");
    const Prepainted frame = layout(editor);
    const PlacedRow& g = frame.rows.at(0);
    ASSERT_TRUE(g.grid);
    ASSERT_EQ(g.grid->columns.size(), 3u);
    EXPECT_FLOAT_EQ(g.grid->columns.back(), frame.column.size.width);  // full width
    EXPECT_FLOAT_EQ(g.line_height, theme().text.table * theme().text.table_line);
    EXPECT_FLOAT_EQ(g.height, g.grid->rows.back());
    // The right-aligned one-line cell "1" ends at its cell's right padding.
    const Line& one = g.lines.back();
    EXPECT_FLOAT_EQ(one.left, g.grid->columns[1]);
    EXPECT_NEAR(one.x + one.layout->width(), g.grid->columns[2] - tt.cell_x, 0.01);
    EXPECT_FLOAT_EQ(one.y, g.grid->rows[1] + tt.cell_y);
  }
  {
    set_theme([](Tokens& t) { t.table.full_width = false; });
    auto editor = make("| a | b |\n|---|---|\n| x | y |\n");
    const PlacedRow g = layout(editor).rows.at(0);
    EXPECT_LT(g.grid->columns.back(), 300);
    EXPECT_GE(g.grid->columns[1] - g.grid->columns[0], tt.cell_min);
  }
  {
    // Wider than the column: scaled, each column kept at least at the minimum.
    std::string wide = "| " + std::string(300, 'w') + " | b | c |\n|---|---|---|\n| x | y | z |\n";
    auto editor = make(wide);
    const Prepainted frame = layout(editor);
    const PlacedRow& g = frame.rows.at(0);
    for (size_t c = 0; c + 1 < g.grid->columns.size(); ++c)
      EXPECT_GE(g.grid->columns[c + 1] - g.grid->columns[c], tt.cell_min - 0.01f) << c;
    EXPECT_LE(g.grid->columns.back(), frame.column.size.width + 2 * tt.cell_min);
  }
  {
    // A right-aligned cell that wraps is not offset.
    auto editor = make("| a | b |\n|---|--:|\n| x | one two three four five six seven |\n");
    const Prepainted frame = layout(editor, ui::bounds(0, 0, 200, 840));
    const PlacedRow& g = frame.rows.at(0);
    const Line& cell = g.lines.back();
    ASSERT_FALSE(cell.layout->wrap_boundaries().empty());
    EXPECT_FLOAT_EQ(cell.x, cell.left + tt.cell_x);
  }
}

// A paragraph that is one image of a model reserves room for its view; the path comes from the link.
TEST_F(LayoutTest, ModelPaths) {
  const Embed& em = theme().embed;
  struct Case {
    std::optional<std::string> note;
    std::string link;
    std::optional<std::string> model;
  };
  const Case cases[] = {
      {std::nullopt, "model.glb", "model.glb"},
      {"/notes/a.md", "model.glb", "/notes/model.glb"},
      {"/notes/a.md", "/abs/m.gltf", "/abs/m.gltf"},
      {"/notes/a.md", "model.glb?v=2", "/notes/model.glb"},
      {"/notes/a.md", "sub/model.GLB#top", "/notes/sub/model.GLB"},
      {"a.md", "model.glb", "model.glb"},
      {"/notes/a.md", "picture.png", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    fakes.log->clear();
    auto editor = make("![m](" + c.link + ")\n\nEnd\n", c.note);
    with(editor, [](Editor& e) { place(e, e.doc.text().size() - 1); });  // the image's marks stay hidden
    const Prepainted frame = layout(editor);
    layout(editor);  // a view, once made, is kept
    const PlacedRow& g = frame.rows.at(0);
    EXPECT_EQ(g.model, c.model);
    if (c.model) {
      EXPECT_EQ(fakes.calls("models.load"), std::vector<std::string>{"models.load " + *c.model});
      const float height = std::round(frame.column.size.width / em.aspect) + em.caption_gap;
      EXPECT_FLOAT_EQ(g.origin.y - theme().page.top, height);
      EXPECT_FLOAT_EQ(g.model_box.size.height, height - em.caption_gap);
      EXPECT_FLOAT_EQ(g.model_box.top(), theme().page.top);
    } else {
      EXPECT_TRUE(fakes.calls("models.load").empty());
      EXPECT_EQ(g.projection.text, "m");
    }
  }
}

// Each frame lays out the row above the top row, the rows in view and one row below them.
TEST_F(LayoutTest, RowsAroundTheView) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "- item " + std::to_string(i) + "\n";
  auto editor = make(text);
  with(editor, [](Editor& e) { e.page.set_top_row(50); });
  const Prepainted frame = layout(editor);
  with(editor, [&](Editor& e) {
    EXPECT_EQ(frame.rows.front().row, e.doc.row(49));
    EXPECT_LT(frame.rows[1].origin.y, 840);
    EXPECT_LE(frame.rows.front().bottom, theme().page.top + 0.01f);
    const size_t n = frame.rows.size();
    EXPECT_GT(frame.rows[n - 1].bottom, 840);
    EXPECT_GT(frame.rows[n - 2].bottom, 840);
    EXPECT_LE(frame.rows[n - 3].bottom, 840);
  });
}

// Scrolling moves the anchor row by row, and stops at both ends.
TEST_F(LayoutTest, ScrollDeltaMovesTheTopRow) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += "- item " + std::to_string(i) + "\n";
  auto editor = make(text);
  const Prepainted first = layout(editor);
  const float step = first.rows[10].bottom - first.rows[9].bottom;  // one list row after the first
  with(editor, [&](Editor& e) { e.page.set_scroll_delta(first.rows[9].bottom - theme().page.top + step * 0.5f); });
  layout(editor);
  with(editor, [&](Editor& e) {
    EXPECT_EQ(e.page.top_row(), 10u);
    EXPECT_NEAR(e.page.top_dy(), step * 0.5f, 0.01);
    e.page.set_scroll_delta(-1e6);
  });
  layout(editor);
  with(editor, [&](Editor& e) {
    EXPECT_EQ(e.page.top_row(), 0u);
    EXPECT_EQ(e.page.top_dy(), 0);
    e.page.set_scroll_delta(1e9);
  });
  layout(editor);
  with(editor, [&](Editor& e) {
    EXPECT_EQ(e.page.top_row(), e.doc.blocks().size() - 1);
    EXPECT_LE(e.page.top_dy(), step);
  });
}

// Rows added or removed above the top row (an outside change merged in) leave the text in view where it
// was; changes below it or inside it keep it; a change that reaches into it from above stops at its first
// changed row.
TEST_F(LayoutTest, TheTopRowFollowsRowsAddedAboveIt) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "- item " + std::to_string(i) + "\n";
  const auto at = [&](int i) { return Offset(text.find("- item " + std::to_string(i) + "\n")); };
  struct Case {
    const char* name;
    Offset start, end;
    std::string insert;
    std::string top_after;                            // the top row's line after the change
    std::optional<state::Edit> below = std::nullopt;  // a second edit merged in with the first, as an outside change
  };
  const Case cases[] = {
      {"an item inserted above", at(10), at(10), "- new\n", "- item 100"},
      {"items inserted above", at(10), at(10), "- a\n- b\n- c\n", "- item 100"},
      {"paragraphs inserted above", 0, 0, "Intro\n\nMore text\n\n", "- item 100"},
      {"items removed above", at(10), at(15), "", "- item 100"},
      {"an item inserted below", at(150), at(150), "- new\n", "- item 100"},
      {"a letter typed in the top row", at(100) + 2, at(100) + 2, "x", "- xitem 100"},
      {"an item split off the top row", at(101) - 1, at(101) - 1, "\n- next", "- item 100"},
      {"the top row removed with rows above", at(95), at(105), "", "- item 105"},
      {"items merged in above and below", at(10), at(10), "- a\n- b\n", "- item 100",
       state::Edit{at(150), at(150), "- c\n- d\n- e\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto editor = make(text);
    layout(editor);
    // The caret inside the first item, where the change leaves it (an edit puts it after what it wrote).
    const Offset caret = 3;
    with(editor, [&](Editor& e) {
      place(e, caret);
      e.page.set_top_row(100);
      e.page.set_top_dy(6);
    });
    layout(editor);
    with(editor, [&](Editor& e) {
      if (c.below) {
        e.doc.apply_external({state::Edit{c.start, c.end, c.insert}, *c.below});
      } else {
        e.doc.replace(c.start, c.end, c.insert);
        place(e, c.start > caret ? caret : caret + c.insert.size() - (c.end - c.start));
      }
    });
    layout(editor);
    with(editor, [&](Editor& e) {
      const state::DocRow row = e.doc.row(e.page.top_row());
      ASSERT_EQ(row.tag, state::DocRow::Tag::Block);
      const pennet_doc::Block& b = e.doc.blocks()[row.block];
      EXPECT_EQ(e.doc.text().substr(b.line_start, b.end - b.line_start), c.top_after);
      EXPECT_EQ(e.page.top_dy(), 6);
    });
  }
}

// Rows an edit or a caret move cannot change keep their layouts across frames, and every frame equals one
// laid out from nothing: random edits, caret moves and selections over a note of many kinds of block,
// each frame compared row by row with a new editor's first frame on the same text, selection and scroll.
TEST_F(LayoutTest, KeptRowsEqualAFreshLayout) {
  std::string text = "# Title\n\nSome *text* with **bold** and [a link](x.md).\n\n";
  for (int i = 0; i < 12; ++i) text += "- item " + std::to_string(i) + " `code`\n";
  text += "\n- [x] done task\n- [ ] open task\n\n1. one\n2. two\n\n> quoted **line**\n> more\n\n";
  text += "| a | b |\n|---|---|\n| 1 | 2 |\n\n```\ncode line\n```\n\nSetext\n\n";
  for (int i = 0; i < 20; ++i) text += "Paragraph " + std::to_string(i) + " with _words_ that go on a while.\n\n";
  auto editor = make(text);
  layout(editor);
  std::mt19937 rng(7);
  const auto below = [&](uint64_t n) { return n == 0 ? 0 : uint64_t(rng() % n); };
  const std::vector<std::string> typed = {"x", " ", "\n", "*", "-", "# ", "`", "|", "===", "\n\n", "[x]: y"};
  uint64_t kept_frames = 0;
  for (int step = 0; step < 250; ++step) {
    SCOPED_TRACE(step);
    const uint64_t made = with(editor, [&](Editor& e) {
      const uint64_t size = e.doc.text().size();
      const Offset at = e.doc.clamp(below(size + 1));
      switch (below(5)) {
        case 0: place(e, at); break;
        case 1: e.doc.select({at, e.doc.clamp(below(size + 1))}); break;
        case 2:
          place(e, at);
          e.doc.insert(typed[below(typed.size())]);
          break;
        case 3: e.doc.replace(e.doc.clamp(at > 3 ? at - below(4) : 0), at, ""); break;
        default:
          // A letter changed elsewhere, as an outside change is merged in: the text keeps its length and
          // every offset, and the selection stays.
          if (at < size && e.doc.text()[at] != '\n') {
            const state::Selection kept{e.doc.anchor(), e.doc.head()};
            e.doc.replace(at, at + 1, e.doc.text()[at] == 'q' ? "z" : "q");
            e.doc.select(kept);
          }
          break;
      }
      if (below(8) == 0) e.page.set_top_row(below(e.doc.row_count()));
      return e.page.layouts_made();
    });
    const Prepainted frame = layout(editor);
    // What the frame stood on, and whether it laid out fewer rows than it placed.
    struct View {
      state::Selection selection;
      uint64_t top;
      float dy;
      bool fewer;
    };
    const View view = with(editor, [&](Editor& e) {
      return View{{e.doc.anchor(), e.doc.head()},
                  e.page.top_row(),
                  e.page.top_dy(),
                  e.page.layouts_made() - made < frame.rows.size()};
    });
    kept_frames += view.fewer;
    auto fresh = make(with(editor, [](Editor& e) { return e.doc.text(); }));
    with(fresh, [&](Editor& e) {
      e.doc.select(view.selection);
      e.page.set_top_row(view.top);
      e.page.set_top_dy(view.dy);
    });
    const Prepainted want = layout(fresh);
    ASSERT_EQ(frame.rows.size(), want.rows.size());
    for (size_t i = 0; i < want.rows.size(); ++i) {
      SCOPED_TRACE(i);
      const PlacedRow &g = frame.rows[i], &h = want.rows[i];
      EXPECT_EQ(g.row, h.row);
      EXPECT_EQ(g.projection, h.projection);
      EXPECT_EQ(g.origin, h.origin);
      EXPECT_EQ(g.bottom, h.bottom);
      ASSERT_EQ(g.lines.size(), h.lines.size());
      for (size_t k = 0; k < h.lines.size(); ++k) {
        EXPECT_EQ(g.lines[k].start, h.lines[k].start);
        EXPECT_EQ(g.lines[k].y, h.lines[k].y);
        EXPECT_EQ(g.lines[k].x, h.lines[k].x);
      }
    }
  }
  EXPECT_GT(kept_frames, 50u) << "rows were laid out anew every frame";
}

// Revealing a caret far below jumps there in one frame, its row's bottom 40 pixels above the view's.
TEST_F(LayoutTest, RevealFarBelowInOneFrame) {
  std::string text;
  for (int i = 0; i < 400; ++i) text += "- item " + std::to_string(i) + "\n";
  auto editor = make(text);
  with(editor, [](Editor& e) {
    place(e, e.doc.blocks()[250].content_start);
    e.page.set_reveal(true);
  });
  const Prepainted frame = layout(editor);
  with(editor, [&](Editor& e) {
    EXPECT_FALSE(e.page.reveal_asked());
    EXPECT_NEAR(row_of(frame, e, 250).bottom, 840 - 40, 0.01);
  });
}

// A caret row above the top row becomes the top row, 40 pixels below the text area's top.
TEST_F(LayoutTest, RevealAboveTheTop) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "- item " + std::to_string(i) + "\n";
  auto editor = make(text);
  with(editor, [](Editor& e) {
    e.page.set_top_row(100);
    place(e, e.doc.blocks()[50].content_start);
    e.page.set_reveal(true);
  });
  const Prepainted frame = layout(editor);
  with(editor, [&](Editor& e) { EXPECT_NEAR(row_of(frame, e, 49).bottom, theme().page.top + 40, 0.01); });
}

// A caret row taller than the view keeps the caret's own line in view as the user types down through it,
// instead of flipping between the row's top and bottom on every keystroke.
TEST_F(LayoutTest, RevealInsideARowTallerThanTheView) {
  std::string text = "Intro\n\n```\n";
  for (int i = 0; i < 60; ++i) text += "line " + std::to_string(i) + "\n";
  text += "```\n\nOutro\n";
  auto editor = make(text);
  for (int k = 0; k < 30; ++k) {
    SCOPED_TRACE(k);
    with(editor, [&](Editor& e) {
      // Down two lines, then a character typed there.
      const std::string needle = "line " + std::to_string(2 * k) + "\n";
      place(e, e.doc.text().find(needle) + needle.size() - 1);
      e.doc.insert("x");
      e.page.set_reveal(true);
    });
    const Prepainted frame = layout(editor);
    with(editor, [&](Editor& e) {
      const uint64_t code = e.doc.row_of(e.doc.head());
      const PlacedRow& g = row_of(frame, e, code);
      ASSERT_GT(g.height, 840);
      const float caret_y = g.origin.y + caret_point(g.projection, g.lines, g.line_height, e.doc.head()).y;
      EXPECT_GE(caret_y, theme().page.top + 40 - 0.5f);
      EXPECT_LE(caret_y + g.line_height, 840 - 40 + 0.5f);
    });
    // A frame with nothing new leaves the view where it is.
    const auto before = with(editor, [](Editor& e) { return std::make_pair(e.page.top_row(), e.page.top_dy()); });
    with(editor, [](Editor& e) { e.page.set_reveal(true); });
    layout(editor);
    EXPECT_EQ(with(editor, [](Editor& e) { return std::make_pair(e.page.top_row(), e.page.top_dy()); }), before);
  }
}

// Reveal fades: none at 0 ms; at 200 ms marks revealed by a caret move fade in from now, while marks that
// appear with an edit start at full strength.
TEST_F(LayoutTest, RevealFades) {
  const std::string text = "a **bold** c\n\nother\n";
  auto editor = make(text);
  with(editor, [&](Editor& e) { place(e, text.find("bold") + 1); });
  layout(editor);
  EXPECT_TRUE(with(editor, [](Editor& e) { return e.page.fades().empty(); }));

  set_theme([](Tokens& t) { t.motion.reveal_fade_ms = 200; });
  with(editor, [&](Editor& e) { place(e, text.find("other")); });
  layout(editor);
  with(editor, [&](Editor& e) { place(e, text.find("bold") + 1); });
  layout(editor);
  with(editor, [&](Editor& e) {
    const uint64_t open = text.find("**"), close = text.find("**", open + 2);
    ASSERT_EQ(e.page.fades().size(), 2u);
    EXPECT_EQ(e.page.fades().at({open, false}), clock.now());
    EXPECT_FLOAT_EQ(motion::fade(e.page.fades(), close, false, clock.now(), 200), 0);
    EXPECT_FLOAT_EQ(
        motion::fade(e.page.fades(), close, false, clock.now().saturating_add(100 * base::kMillisecond), 200), 0.75f);
  });
  // A later frame keeps the start of marks still shown.
  const base::Instant started = clock.now();
  clock.advance(50 * base::kMillisecond);
  layout(editor);
  EXPECT_EQ(with(editor, [&](Editor& e) { return e.page.fades().at({text.find("**"), false}); }), started);

  // Typing into another bold word shows its marks at once.
  auto typed = make("x *it* y\n\nother\n");
  with(typed, [](Editor& e) { place(e, e.doc.text().find("other")); });
  layout(typed);
  with(typed, [](Editor& e) { e.doc.replace(3, 3, "z"); });  // inside the emphasis, caret after "z"
  layout(typed);
  with(typed, [&](Editor& e) {
    ASSERT_FALSE(e.page.fades().empty());
    for (const auto& [key, at] : e.page.fades())
      EXPECT_FLOAT_EQ(motion::fade(e.page.fades(), key.first, key.second, clock.now(), 200), 1);
  });
}

// A typed character shapes one display line again; the other lines of its row come from the text cache.
TEST_F(LayoutTest, TypingReshapesOneLine) {
  std::string text = "Intro\n\n```\n";
  for (int i = 0; i < 20; ++i) text += "code line " + std::to_string(i) + "\n";
  text += "```\n";
  auto editor = make(text);
  with(editor, [&](Editor& e) { place(e, text.find("line 5") + 4); });
  layout(editor);
  layout(editor);
  const auto before = ui::TextSystem::get().stats();
  with(editor, [](Editor& e) { e.doc.insert("x"); });
  layout(editor);
  const auto after = ui::TextSystem::get().stats();
  EXPECT_EQ(after.misses - before.misses, 1u);
  EXPECT_GE(after.hits - before.hits, 20u);
}

// Broken themes lay out a frame all the same, and scrolling ends.
TEST_F(LayoutTest, BadThemesEndTheFrame) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::function<void(Tokens&)> themes[] = {
      [](Tokens& t) { t.text.body_line = 0; },
      [](Tokens& t) { t.embed.aspect = 0; },
      [nan](Tokens& t) { t.page.column = nan; },
      [inf](Tokens& t) { t.text.body = inf; },
      [nan](Tokens& t) { t.page.top = nan, t.space.block_above = nan; },
  };
  std::string text = "# Title\n\n![m](m.glb)\n\n";
  for (int i = 0; i < 100; ++i) text += "Paragraph " + std::to_string(i) + "\n\n";
  for (size_t k = 0; k < std::size(themes); ++k) {
    SCOPED_TRACE(k);
    tokens::init(app);
    set_theme(themes[k]);
    auto editor = make(text);
    for (const float delta : {300.f, nan, -inf, inf}) {
      with(editor, [&](Editor& e) {
        e.page.set_scroll_delta(delta);
        place(e, e.doc.blocks()[60].content_start);
        e.page.set_reveal(true);
      });
      const Prepainted frame = layout(editor);
      EXPECT_FALSE(frame.rows.empty());
      with(editor, [](Editor& e) {
        EXPECT_TRUE(std::isfinite(e.page.top_dy()));
        EXPECT_LT(e.page.top_row(), e.doc.blocks().size() + e.doc.blanks().size() + 1);
      });
    }
  }
}

// The runs of display segments: marks muted, labels monospace, inline styles, links and done tasks.
TEST_F(LayoutTest, SegmentRuns) {
  const Tokens& t = theme();
  RowFacts facts;
  facts.tokens = &t;
  facts.mono = "Mono";
  pennet_doc::Style strong, code, link, struck;
  strong.strong = 1, code.code = 1, link.link = 1, struck.strikethrough = 1;
  const ui::Hsla marker = t.color.muted.with_alpha(std::clamp(t.color.muted.a * t.color.marker_opacity, 0.f, 1.f));

  const ui::TextRun mark = segment_run(SegmentKind::mark(), facts);
  EXPECT_EQ(mark.color, marker);
  EXPECT_EQ(mark.font.family, t.font.body);
  EXPECT_EQ(segment_run(SegmentKind::label(), facts).font.family, "Mono");
  EXPECT_EQ(segment_run(SegmentKind::text(strong), facts).font.weight, int(t.text.bold_weight));
  const ui::TextRun inline_code = segment_run(SegmentKind::text(code), facts);
  EXPECT_EQ(inline_code.font.family, "Mono");
  EXPECT_EQ(inline_code.background, t.color.panel);
  const ui::TextRun linked = segment_run(SegmentKind::text(link), facts);
  EXPECT_EQ(linked.color, t.color.accent);
  ASSERT_TRUE(linked.underline);
  EXPECT_FLOAT_EQ(linked.underline->thickness, t.text.underline);

  facts.code_like = true;
  const ui::TextRun in_block = segment_run(SegmentKind::text(code), facts);
  EXPECT_EQ(in_block.font.family, "Mono");
  EXPECT_FALSE(in_block.background);

  facts = RowFacts{false, true, true, &t, "Mono"};  // a heading that is a done task
  const ui::TextRun done = segment_run(SegmentKind::text({}), facts);
  EXPECT_EQ(done.font.weight, int(t.text.heading_weight));
  EXPECT_EQ(done.color, t.color.muted);
  ASSERT_TRUE(done.strikethrough);
  EXPECT_EQ(done.strikethrough->color, t.color.muted);
  const ui::TextRun done_struck = segment_run(SegmentKind::text(struck), facts);
  EXPECT_EQ(done_struck.color, t.color.text);
  EXPECT_EQ(done_struck.strikethrough->color, t.color.text);
  EXPECT_EQ(segment_run(SegmentKind::text(link), facts).color, t.color.accent);
}

// A table cell's runs: agent marks that hold a whole piece colour it, and the header row is muted.
TEST_F(LayoutTest, CellRuns) {
  set_theme([](Tokens& t) { t.agents.colors = {ui::rgb(0xff0000), ui::rgb(0x00ff00)}; });
  const Tokens& t = theme();
  RowFacts facts{false, false, false, &t, "Mono"};
  pennet_doc::Style strong;
  strong.strong = 1;
  pennet_doc::Projection p;
  p.text = "ab\ncd";
  p.segments = {
      {0, 0, 2, SegmentKind::text({})}, {10, 3, 1, SegmentKind::text(strong)}, {11, 4, 1, SegmentKind::text({})}};
  const std::vector<DisplayMark> marks = {{3, 4, 3, MarkKind::Inserted},
                                          {4, 5, 0, MarkKind::Deleted}};  // agent 3 inserted "c", "d" deleted

  const auto header = cell_runs(p, {0, 2}, true, facts, marks);
  ASSERT_EQ(header.size(), 1u);
  EXPECT_EQ(header[0].len, 2u);
  EXPECT_EQ(header[0].color, t.table.header_muted ? t.color.muted : t.color.text);
  EXPECT_EQ(header[0].font.weight, int(t.table.header_weight));

  const auto body = cell_runs(p, {3, 5}, false, facts, marks);
  ASSERT_EQ(body.size(), 2u);
  EXPECT_EQ(body[0].color, t.agents.colors[1]);
  ASSERT_TRUE(body[0].underline);
  EXPECT_EQ(body[0].underline->color, t.agents.colors[1]);
  EXPECT_EQ(body[0].font.weight, int(t.text.bold_weight));
  EXPECT_EQ(body[1].color, t.color.muted);
  ASSERT_TRUE(body[1].strikethrough);
  EXPECT_EQ(body[1].strikethrough->color, t.color.muted);
}

// Marker labels: plain bullets and numbers when hidden, the source when revealed.
TEST_F(LayoutTest, MarkerLabels) {
  struct Case {
    const char* text;
    bool revealed;
    std::optional<MarkerLabel> label;
  };
  const Case cases[] = {
      {"- item\n", false, MarkerLabel{"•", false, false}},
      {"- item\n", true, MarkerLabel{"-", true, false}},
      {"7. item\n", false, MarkerLabel{"7.", false, false}},
      {"> 7) item\n", true, MarkerLabel{"7)", true, false}},
      {"## Head\n", false, std::nullopt},
      {"## Head\n", true, MarkerLabel{"##", true, true}},
      {"- [x] done\n", true, std::nullopt},
      {"Plain\n", true, std::nullopt},
  };
  for (const auto& c : cases) {
    state::Document doc(c.text);
    ASSERT_FALSE(doc.blocks().empty()) << c.text;
    EXPECT_EQ(marker_label(doc.text(), doc.blocks().back(), c.revealed), c.label) << c.text;
  }
}

// A checked task is muted and struck through while the caret is elsewhere, plain while it is in it.
TEST_F(LayoutTest, DoneTaskFollowsTheCaret) {
  auto editor = make("- [x] done\n\nOther\n");
  const Tokens& t = theme();
  with(editor, [&](Editor& e) {
    const pennet_doc::Block& b = e.doc.blocks()[0];
    EXPECT_TRUE(is_done_task(t, b, e.doc.text().find("Other")));
    EXPECT_FALSE(is_done_task(t, b, b.content_start));
    EXPECT_FALSE(is_done_task(t, b, b.end));
  });
  set_theme([](Tokens& t) { t.task.done_muted = false; });
  with(editor, [&](Editor& e) { EXPECT_FALSE(is_done_task(theme(), e.doc.blocks()[0], e.doc.text().size())); });
}

// Source offsets map to display offsets through the segments; gaps take the nearer segment's edge.
TEST_F(LayoutTest, SourceToDisplay) {
  pennet_doc::Projection p;
  // Two cells of a table: display byte 4 is the line feed between them.
  p.segments = {{10, 0, 4, SegmentKind::text({})}, {20, 5, 3, SegmentKind::text({})}};
  struct Case {
    uint64_t source, start, end;
  };
  const Case cases[] = {{0, 0, 0}, {10, 0, 0}, {12, 2, 2}, {14, 4, 4}, {16, 5, 4}, {21, 6, 6}, {40, 8, 8}};
  for (const auto& c : cases) {
    EXPECT_EQ(display_start(p, c.source), c.start) << c.source;
    EXPECT_EQ(display_end(p, c.source), c.end) << c.source;
  }
  EXPECT_EQ(display_start({}, 5), 0u);
  EXPECT_EQ(display_end({}, 5), 0u);
}

}  // namespace
}  // namespace pennet_editor::view
