// Painting, headless: rectangles of ranges on hand-made rows, and pixel probes of real frames (offscreen
// window, fake clock) at places computed from the frame's geometry and the theme's tokens. The theme's
// colours are replaced by distinct opaque ones so that every layer can be told apart.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pennet_editor/view/test_support.h"
#include "ui/text.h"

namespace pennet_editor::view {
namespace {

using pennet_doc::BlockKind;

// ---- Rectangles of a range, on a hand-made paragraph row

class RangeRectsTest : public ViewTest {
 protected:
  // One paragraph of `text` wrapped at `wrap` pixels, at origin (100, 50) with a 20 px line height.
  PlacedRow row(const std::string& text, float wrap, float line_height = 20) {
    PlacedRow g;
    g.row = state::DocRow::of_block(0);
    g.origin = {100, 50};
    g.line_height = line_height;
    pennet_doc::Block block;
    block.content_start = 0;
    block.end = text.size();
    g.block = block;
    g.projection.text = text;
    g.projection.segments.push_back({0, 0, text.size(), pennet_doc::SegmentKind::text({})});
    ui::TextRun run;
    run.len = text.size();
    auto lines = ui::TextSystem::get().shape_text(text, 16, {run}, wrap);
    EXPECT_TRUE(lines && lines->size() == 1);
    g.lines.push_back(Line{lines->front(), 0, 0, 0, 0});
    g.height = float(lines->front()->sub_line_count()) * line_height;
    return g;
  }
  static ui::Point at(const PlacedRow& g, Offset o) {
    return g.origin + *g.lines.front().layout->position_for_index(o, g.line_height);
  }
};

// One rectangle per visual line: the first from the start, the middle ones across to the right edge, the
// last to the end (or across, with extend); an empty range gives nothing unless extended.
TEST_F(RangeRectsTest, OnePerVisualLine) {
  const std::string text = "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron";
  const PlacedRow g = row(text, 120);
  const auto& layout = *g.lines.front().layout;
  ASSERT_GE(layout.sub_line_count(), 3u);
  const float right = 400;
  const Offset second = layout.wrap_boundaries()[0], third = layout.wrap_boundaries()[1];
  struct Case {
    Offset start, end;
    bool extend;
    std::vector<ui::Bounds> want;
  };
  const ui::Point a = at(g, 2), b = at(g, 4), c = at(g, third + 2);
  const Case cases[] = {
      {2, 4, false, {ui::bounds(a.x, a.y, b.x - a.x, 20)}},
      {2,
       third + 2,
       false,
       {ui::bounds(a.x, a.y, right - a.x, 20), ui::bounds(100, a.y + 20, right - 100, 20),
        ui::bounds(100, a.y + 40, c.x - 100, 20)}},
      {2,
       third + 2,
       true,
       {ui::bounds(a.x, a.y, right - a.x, 20), ui::bounds(100, a.y + 20, right - 100, 20),
        ui::bounds(100, a.y + 40, right - 100, 20)}},
      {second, second, false, {}},
      {4, 2, true, {ui::bounds(b.x, b.y, right - b.x, 20)}},  // the end is raised to the start
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::to_string(k.start) + ".." + std::to_string(k.end) + (k.extend ? " extend" : ""));
    EXPECT_EQ(g.range_rects(k.start, k.end, k.extend, right), k.want);
  }
}

// A start below the end (lines out of order) gives nothing; a line height that does not advance stops
// after the row's visual lines instead of stacking rectangles forever.
TEST_F(RangeRectsTest, DegenerateRows) {
  const std::string text = "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron";
  PlacedRow g = row(text, 120);
  // Two display lines, the second placed above the first.
  g.lines.push_back(Line{g.lines.front().layout, 10, 0, 0, -60});
  g.projection.text += "\n" + text;
  g.projection.segments.push_back({text.size() + 1, text.size() + 1, text.size(), pennet_doc::SegmentKind::text({})});
  g.lines[1].start = text.size() + 1;
  EXPECT_TRUE(g.range_rects(2, text.size() + 3, false, 400).empty());

  const size_t visual = row(text, 120).lines.front().layout->sub_line_count();
  for (const float lh : {0.f, -5.f, kNaN, 1e-30f}) {
    const PlacedRow flat = row(text, 120, lh);
    const auto rects = flat.range_rects(2, text.size(), true, 400);
    EXPECT_LE(rects.size(), visual) << lh;
  }
}

// With a clip, a tall row is walked only where the clip is: the rectangles meeting the clip are the same
// as without it, and none lies wholly beyond it.
TEST_F(RangeRectsTest, ClipVisitsOnlyTheLinesInView) {
  std::string text;
  for (int i = 0; i < 400; ++i) text += "word" + std::to_string(i) + " ";
  const PlacedRow g = row(text, 120);
  const auto clip = ui::bounds(0, 2000, 1000, 300);
  const auto all = g.range_rects(3, text.size() - 3, false, 400);
  const auto some = g.range_rects(3, text.size() - 3, false, 400, clip);
  ASSERT_GT(all.size(), 100u);
  EXPECT_LT(some.size(), 40u);
  size_t meeting = 0;
  for (const auto& r : all) {
    if (r.bottom() <= clip.top() || r.top() >= clip.bottom()) continue;
    ++meeting;
    const bool found = std::any_of(some.begin(), some.end(), [&](const ui::Bounds& s) {
      return std::abs(s.top() - r.top()) < 0.01f && s.left() == r.left() && s.right() == r.right();
    });
    EXPECT_TRUE(found) << r.top();
  }
  EXPECT_GT(meeting, 10u);
  for (const auto& s : some) EXPECT_LE(s.top(), clip.bottom());
}

// ---- Frames

class PaintTest : public ViewTest {
 protected:
  PaintTest() {
    app.use_manual_executor(clock);
    set_theme([](Tokens& t) {
      t.color.background = ui::white();
      t.color.panel = ui::rgb(0x2040c0);
      t.color.line = ui::rgb(0xc02020);
      t.color.selection = ui::rgb(0x20c040);
      t.color.found = ui::rgb(0xe0e000);
      t.color.found_current = ui::rgb(0xe08000);
      t.color.accent = ui::rgb(0x8020c0);
      t.color.on_accent = ui::white();
      t.color.muted = ui::rgb(0x808080);
      t.color.focus = ui::rgb(0x00c0c0);
      t.color.changed = ui::rgb(0xc000c0);
      t.agents.colors = {ui::rgb(0x008080)};
    });
  }

  ui::Window& open(std::string text) { return open_window(std::move(text)); }
  ui::Image frame(ui::Window& w) {
    draw(w);
    return w.snapshot();
  }
  const Editor& ed() const { return editor.read(); }
  // The laid-out row of the block whose display text contains `words`.
  const PlacedRow& row(std::string_view words) const {
    for (const PlacedRow& g : *ed().page.rows())
      if (g.block && g.projection.text.find(words) != std::string::npos) return g;
    ADD_FAILURE() << "no row shows " << words;
    return ed().page.rows()->front();
  }
  const PlacedRow& row(BlockKind kind) const {
    for (const PlacedRow& g : *ed().page.rows())
      if (g.block && g.block->kind == kind) return g;
    ADD_FAILURE() << "no row of that kind";
    return ed().page.rows()->front();
  }
  Offset offset_of(std::string_view words) const { return ed().doc.text().find(words); }
  void place(Offset anchor, Offset head) {
    with(editor, [&](Editor& e) { e.doc.select({anchor, head}); });
  }
  float right() { return row(BlockKind::Heading).origin.x + theme().page.column; }

  // The pixel whose area holds a point.
  static ui::Rgba8 px(const ui::Image& img, float x, float y) {
    return img.pixel(int(std::floor(x)), int(std::floor(y)));
  }
  static bool shows(const ui::Image& img, float x, float y, ui::Hsla c) { return px(img, x, y) == ui::to_rgba8(c); }
  // Pixels of a colour among those whose centres lie inside r.
  static size_t count(const ui::Image& img, ui::Bounds r, ui::Hsla c) {
    size_t n = 0;
    const ui::Rgba8 want = ui::to_rgba8(c);
    for (int y = int(std::ceil(r.top() - 0.5f)); float(y) + 0.5f < r.bottom(); ++y)
      for (int x = int(std::ceil(r.left() - 0.5f)); float(x) + 0.5f < r.right(); ++x)
        if (img.pixel(x, y) == want) ++n;
    return n;
  }
  // Pixels inside r that differ from the page background.
  static size_t inked(const ui::Image& img, ui::Bounds r) {
    const ui::Rgba8 white = ui::to_rgba8(ui::white());
    size_t n = 0;
    for (int y = int(r.top()); float(y) < r.bottom(); ++y)
      for (int x = int(r.left()); float(x) < r.right(); ++x)
        if (img.pixel(x, y) != white) ++n;
    return n;
  }
};

const char* const kEveryKind =
    "# Title\n"
    "\n"
    "First paragraph.\n"
    "\n"
    "Second paragraph.\n"
    "\n"
    "- [x] Done item\n"
    "- [ ] Open item\n"
    "\n"
    "> Quoted words\n"
    "\n"
    "```\n"
    "let x = 1;\n"
    "```\n"
    "\n"
    "| Name | Value |\n"
    "|------|-------|\n"
    "| a | 1 |\n"
    "| b | 2 |\n"
    "\n"
    "| Only |\n"
    "|------|\n"
    "\n"
    "---\n"
    "\n"
    "Last paragraph.\n";

// Code box, quote bar, table band and header rule, task boxes with the tick, the rule line.
TEST_F(PaintTest, BlockDecorations) {
  ui::Window& w = open(kEveryKind);
  place(offset_of("Last"), offset_of("Last"));
  const ui::Image img = frame(w);
  const Tokens& t = theme();
  const float right = this->right();

  // The code box reaches from its inset to the column's right edge, padded above and below.
  const PlacedRow& code = row(BlockKind::CodeBlock);
  EXPECT_TRUE(shows(img, right - 3, code.origin.y + code.height * 0.5f, t.color.panel));
  EXPECT_TRUE(shows(img, code.origin.x - t.code.inset + 2, code.origin.y + code.height * 0.5f, t.color.panel));
  EXPECT_TRUE(shows(img, right - t.code.radius - 2, code.origin.y - t.space.box_pad + 0.5f, t.color.panel));
  EXPECT_TRUE(
      shows(img, right - t.code.radius - 2, code.origin.y + code.height + t.space.box_pad - 0.5f, t.color.panel));
  EXPECT_TRUE(shows(img, right + 2, code.origin.y + code.height * 0.5f, ui::white()));

  // The quote bar at the column's left edge.
  const PlacedRow& quote = row("Quoted");
  EXPECT_TRUE(shows(img, row(BlockKind::Heading).origin.x + t.quote.bar_offset + t.quote.bar * 0.5f,
                    quote.origin.y + quote.height * 0.5f, t.color.line));

  // The table's band, with the header rule between the first two of its three row edges.
  const PlacedRow& table = row("Value");
  ASSERT_TRUE(table.grid);
  const auto& cols = table.grid->columns;
  const auto& rows = table.grid->rows;
  ASSERT_EQ(rows.size(), 4u);
  const float x0 = table.origin.x, y0 = table.origin.y;
  EXPECT_TRUE(shows(img, x0 + cols[1] - 4, y0 + (rows[1] + rows[2]) * 0.5f, t.color.panel));
  EXPECT_TRUE(shows(img, x0 + cols[1] - 4, y0 + rows[1] + t.table.rule * 0.5f, t.color.line));
  // No rule under the other rows (row rules are off) and none at the bottom.
  EXPECT_TRUE(shows(img, x0 + cols[1] - 4, y0 + rows[2] + t.table.rule * 0.5f, t.color.panel));
  // A table with only its header row has two row edges: no header rule under it.
  const PlacedRow& only = row("Only");
  ASSERT_EQ(only.grid->rows.size(), 2u);
  EXPECT_TRUE(shows(img, only.origin.x + only.grid->columns.back() * 0.5f,
                    only.origin.y + only.grid->rows[1] + t.table.rule * 0.5f, ui::white()));

  // A checked task: a filled accent box with a light tick inside; an open one: a muted outline only.
  const PlacedRow& done = row("Done");
  const float s = t.task.size;
  const auto box = [&](const PlacedRow& g) {
    return ui::bounds(g.origin.x - t.task.offset, g.origin.y + (g.line_height - s) * 0.5f, s, s);
  };
  const ui::Bounds d = box(done);
  EXPECT_TRUE(shows(img, d.left() + 1.5f, d.top() + s * 0.5f, t.color.accent));
  size_t light = 0;
  for (int y = int(d.top()); y < int(d.bottom()); ++y)
    for (int x = int(d.left()); x < int(d.right()); ++x)
      if (img.pixel(x, y).r > 200 && img.pixel(x, y).g > 200) ++light;
  EXPECT_GT(light, 3u) << "the tick";
  const ui::Bounds o = box(row("Open"));
  EXPECT_TRUE(shows(img, o.left() + 0.5f, o.top() + s * 0.5f, t.color.muted));
  EXPECT_TRUE(shows(img, o.left() + s * 0.5f, o.top() + s * 0.5f, ui::white()));

  // The rule's line across the column.
  const PlacedRow& rule = row(BlockKind::Rule);
  EXPECT_TRUE(shows(img, right - 10, rule.origin.y + rule.line_height * 0.5f + t.rule.thickness * 0.5f, t.color.line));
}

// The rule's line is gone while the caret is in it (its source shows instead); a heading's mark shows in
// the gutter only while the caret is in the heading.
TEST_F(PaintTest, CaretRevealsRuleAndHeadingMark) {
  ui::Window& w = open(kEveryKind);
  const Tokens& t = theme();
  place(offset_of("\n---\n") + 1, offset_of("\n---\n") + 1);
  ui::Image img = frame(w);
  const float right = this->right();
  {
    const PlacedRow& rule = row(BlockKind::Rule);
    EXPECT_FALSE(
        shows(img, right - 10, rule.origin.y + rule.line_height * 0.5f + t.rule.thickness * 0.5f, t.color.line));
  }
  const auto gutter = [&] {
    const PlacedRow& h = row(BlockKind::Heading);
    return ui::bounds(h.origin.x - t.gutter.gap - 40, h.origin.y, 40, h.line_height);
  };
  EXPECT_EQ(inked(img, gutter()), 0u);

  place(offset_of("Title"), offset_of("Title"));
  img = frame(w);
  EXPECT_GT(inked(img, gutter()), 5u) << "the revealed '#' in the gutter";
  const PlacedRow& rule = row(BlockKind::Rule);
  EXPECT_TRUE(shows(img, right - 10, rule.origin.y + rule.line_height * 0.5f + t.rule.thickness * 0.5f, t.color.line));
}

// With the fill off a table gets a header band and an outline; column rules only between columns; the
// caret's cell gets the focus ring.
TEST_F(PaintTest, TableOutlineRulesAndFocusRing) {
  set_theme([](Tokens& t) {
    t.table.fill = false;
    t.table.column_rules = true;
  });
  ui::Window& w = open(kEveryKind);
  place(offset_of("| 2 |") + 2, offset_of("| 2 |") + 2);
  const ui::Image img = frame(w);
  const Tokens& t = theme();
  const PlacedRow& table = row("Value");
  ASSERT_TRUE(table.projection.table && table.projection.table->active_cell);
  const auto [r, c] = *table.projection.table->active_cell;
  EXPECT_EQ(r, 2u);
  EXPECT_EQ(c, 1u);
  const auto& cols = table.grid->columns;
  const auto& rows = table.grid->rows;
  const float x0 = table.origin.x, y0 = table.origin.y, W = cols.back();
  const float mid_body = y0 + (rows[1] + rows[2]) * 0.5f;
  // The header band, the outline, and plain background in the body.
  EXPECT_TRUE(shows(img, x0 + cols[1] - 4, y0 + rows[1] * 0.5f, t.color.panel));
  EXPECT_TRUE(shows(img, x0 + W * 0.25f, y0 + 0.5f, t.color.line));
  EXPECT_TRUE(shows(img, x0 + 0.5f, mid_body, t.color.line));
  EXPECT_TRUE(shows(img, x0 + cols[1] - 4, mid_body, ui::white()));
  // The column rule between the two columns.
  EXPECT_TRUE(shows(img, x0 + cols[1] + t.table.rule * 0.5f, mid_body, t.color.line));
  // The focus ring around cell (2, 1).
  EXPECT_TRUE(shows(img, x0 + cols[c + 1] - 0.5f, y0 + (rows[r] + rows[r + 1]) * 0.5f, t.color.focus));
  // The one-column table: its only column edges are its outline, so no rule crosses its inside.
  const PlacedRow& only = row("Only");
  ASSERT_EQ(only.grid->columns.size(), 2u);
  const auto inside =
      ui::bounds(only.origin.x + 2, only.origin.y + 2, only.grid->columns[1] - 4, only.grid->rows[1] - 4);
  EXPECT_EQ(count(img, inside, t.color.line), 0u);
}

// A selection across two paragraphs: the text part of each, the first line extended to the right edge and
// the gap between the rows filled.
TEST_F(PaintTest, SelectionAcrossRowsFillsTheGap) {
  ui::Window& w = open(kEveryKind);
  place(offset_of("paragraph.") + 3, offset_of("Second") + 3);
  const ui::Image img = frame(w);
  const Tokens& t = theme();
  const PlacedRow& first = row("First");
  const PlacedRow& second = row("Second");
  const float right = this->right();
  // The first row's line runs on to the right edge.
  EXPECT_TRUE(shows(img, right - 3, first.origin.y + first.line_height * 0.5f, t.color.selection));
  // The gap down to the next row.
  const float gap_top = first.origin.y + first.height;
  ASSERT_GT(second.origin.y - gap_top, 2);
  EXPECT_TRUE(shows(img, right - 3, (gap_top + second.origin.y) * 0.5f, t.color.selection));
  EXPECT_TRUE(shows(img, first.origin.x + 2, (gap_top + second.origin.y) * 0.5f, t.color.selection));
  // The second row up to the selection's end only.
  const ui::Point end = second.point_of(offset_of("Second") + 3);
  EXPECT_GT(count(img, ui::bounds(second.origin.x, second.origin.y, end.x - second.origin.x, second.line_height),
                  t.color.selection),
            10u);
  EXPECT_TRUE(shows(img, right - 3, second.origin.y + second.line_height * 0.5f, ui::white()));
}

// A selection from one cell into another selects the whole table; one inside a cell only its text.
TEST_F(PaintTest, SelectionInTables) {
  ui::Window& w = open(kEveryKind);
  const Tokens& t = theme();
  place(offset_of("| a |") + 2, offset_of("| 1 |") + 3);
  ui::Image img = frame(w);
  {
    const PlacedRow& table = row("Value");
    const auto& g = *table.grid;
    EXPECT_TRUE(shows(img, table.origin.x + g.columns[1] - 4, table.origin.y + (g.rows[2] + g.rows[3]) * 0.5f,
                      t.color.selection));
  }
  place(offset_of("Name"), offset_of("Name") + 3);
  img = frame(w);
  const PlacedRow& table = row("Value");
  const auto& g = *table.grid;
  EXPECT_TRUE(
      shows(img, table.origin.x + g.columns[1] - 4, table.origin.y + (g.rows[2] + g.rows[3]) * 0.5f, t.color.panel));
  const auto rects = table.range_rects(offset_of("Name"), offset_of("Name") + 3, false, right());
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_GT(count(img, rects[0], t.color.selection), 5u);
}

// A find hit that crosses from one block into the next is painted in both, clipped to each, in the
// current hit's colour; the other hits in the plain one.
TEST_F(PaintTest, FindHitAcrossTwoBlocks) {
  ui::Window& w = open(kEveryKind);
  const Offset start = offset_of("paragraph.\n\nSecond") + 4, end = offset_of("Second") + 3;
  const Offset other = offset_of("Last");
  with(editor, [&](Editor& e) {
    e.find_bar.open({}, {}, 0);
    e.find_bar.set_hits({{offset_of("Title"), offset_of("Title") + 3}, {start, end}, {other, other + 4}}, 0);
    e.find_bar.set_current(1);
  });
  place(offset_of("Quoted"), offset_of("Quoted"));
  const ui::Image img = frame(w);
  const Tokens& t = theme();
  const PlacedRow& first = row("First");
  const PlacedRow& second = row("Second");
  const auto a = first.range_rects(start, first.block->end, false, right());
  const auto b = second.range_rects(second.block->content_start, end, false, right());
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_GT(count(img, a[0], t.color.found_current), a[0].size.width * a[0].size.height * 0.3f);
  EXPECT_GT(count(img, b[0], t.color.found_current), b[0].size.width * b[0].size.height * 0.3f);
  // Nothing of it past the end of the first block's text.
  EXPECT_TRUE(shows(img, a[0].right() + 3, a[0].top() + a[0].size.height * 0.5f, ui::white()));
  const auto c = row("Last").range_rects(other, other + 4, false, right());
  EXPECT_GT(count(img, c[0], t.color.found), c[0].size.width * c[0].size.height * 0.3f);
}

// The caret blinks with the theme's timings on the fake clock while focused, and is never drawn unfocused.
TEST_F(PaintTest, CaretBlinks) {
  ui::Window& w = open(kEveryKind);
  const Offset at = offset_of("Last paragraph") + 4;
  place(at, at);
  const Tokens& t = theme();
  const auto caret = [&] {
    const PlacedRow& g = row("Last");
    const ui::Point p = g.point_of(at);
    return ui::bounds(p.x - t.caret.nudge, p.y + (1 - t.caret.height) * 0.5f * g.line_height, t.caret.width,
                      t.caret.height * g.line_height);
  };
  const auto drawn = [&](const ui::Image& img) { return count(img, caret(), t.color.accent) > 5; };
  EXPECT_FALSE(drawn(frame(w))) << "unfocused";
  focus(w, true);
  EXPECT_TRUE(drawn(frame(w))) << "0 ms";
  clock.advance(600 * ms);
  EXPECT_FALSE(drawn(frame(w))) << "600 ms";
  clock.advance(500 * ms);
  EXPECT_TRUE(drawn(frame(w))) << "1100 ms";
  focus(w, false);
  EXPECT_FALSE(drawn(frame(w))) << "unfocused at 1100 ms";
}

// Agent rails and carets take the agent's colour; an empty colour list draws them not at all.
TEST_F(PaintTest, AgentColours) {
  ui::Window& w = open(kEveryKind);
  place(offset_of("Quoted"), offset_of("Quoted"));
  with(editor, [&](Editor& e) {
    e.agents.add_rail({0, offset_of("First"), offset_of("First") + 5, false});
    e.agents.add_caret({3, offset_of("Last") + 2});
  });
  const Tokens t = theme();  // a copy: the theme is replaced below
  const auto rail = [&] {
    const PlacedRow& g = row("First");
    return ui::bounds(row(BlockKind::Heading).origin.x - t.agents.rail_offset, g.origin.y, t.agents.rail, g.height);
  };
  const auto agent_caret = [&] {
    const PlacedRow& g = row("Last");
    const ui::Point p = g.point_of(offset_of("Last") + 2);
    return ui::bounds(p.x - t.caret.nudge, p.y + (1 - t.caret.height) * 0.5f * g.line_height, t.caret.width,
                      t.caret.height * g.line_height);
  };
  ui::Image img = frame(w);
  const ui::Hsla agent = t.agents.colors[0];
  EXPECT_GT(count(img, rail(), agent), 5u);
  EXPECT_GT(count(img, agent_caret(), agent), 5u);

  set_theme([](Tokens& tk) { tk.agents.colors.clear(); });
  img = frame(w);
  EXPECT_EQ(inked(img, rail()), 0u);
  EXPECT_EQ(count(img, agent_caret(), agent), 0u);
}

// A changed line's bar shows at full strength until it has been in view 2.5 s, then fades, and is gone
// (and removed) at 3.4 s.
TEST_F(PaintTest, ChangedBarsFade) {
  ui::Window& w = open(kEveryKind);
  place(offset_of("Quoted"), offset_of("Quoted"));
  with(editor, [&](Editor& e) { e.page.mark_changed({offset_of("Second"), offset_of("Second") + 17}); });
  const Tokens& t = theme();
  const auto bar_pixel = [&](const ui::Image& img) {
    const PlacedRow& g = row("Second");
    return px(img, row(BlockKind::Heading).origin.x - t.agents.rail_offset + t.agents.rail * 0.5f,
              g.origin.y + g.height * 0.5f);
  };
  EXPECT_EQ(bar_pixel(frame(w)), ui::to_rgba8(t.color.changed));
  clock.advance(2'950 * ms);
  const ui::Rgba8 half = bar_pixel(frame(w));
  const ui::Rgba8 full = ui::to_rgba8(t.color.changed);
  EXPECT_NEAR(half.r, (255 + full.r) / 2, 3);
  EXPECT_NEAR(half.g, (255 + full.g) / 2, 3);
  clock.advance(450 * ms);
  EXPECT_EQ(bar_pixel(frame(w)), ui::to_rgba8(ui::white()));
  EXPECT_TRUE(ed().page.changed_lines().empty());
}

// A model embed draws its panel box and hands the box to its view; a view that failed shows its message;
// an embed scrolled wholly above the element draws nothing.
TEST_F(PaintTest, ModelEmbeds) {
  std::string text = "Text\n\n![Model](/models/cube.glb)\n";
  for (int i = 0; i < 60; ++i) text += "\nParagraph " + std::to_string(i) + "\n";
  ui::Window& w = open(text);
  frame(w);
  EXPECT_EQ(fakes.calls("model.paint"), std::vector<std::string>{"model.paint /models/cube.glb"});
  const auto model_row = [&]() -> const PlacedRow& {
    for (const PlacedRow& g : *ed().page.rows())
      if (g.model) return g;
    ADD_FAILURE() << "no model row";
    return ed().page.rows()->front();
  };
  const Tokens& t = theme();
  ui::Image img = w.snapshot();
  {
    const ui::Bounds box = model_row().model_box;
    EXPECT_TRUE(shows(img, box.left() + box.size.width * 0.5f, box.top() + 10, t.color.panel));
  }

  with(editor, [](Editor& e) {
    static_cast<fake::ModelView&>(*e.views.all().at("/models/cube.glb")).failure = "no such file";
  });
  img = frame(w);
  EXPECT_EQ(fakes.calls("model.paint").size(), 1u);
  const ui::Bounds box = model_row().model_box;
  const ui::Bounds mid = ui::bounds(box.left(), box.top() + box.size.height * 0.5f - 10, box.size.width, 20);
  EXPECT_GT(count(img, mid, t.color.panel), 0u);
  EXPECT_LT(count(img, mid, t.color.panel), size_t(mid.size.width * mid.size.height)) << "the message";

  // The model's row becomes the row laid out above the view.
  with(editor, [&](Editor& e) {
    static_cast<fake::ModelView&>(*e.views.all().at("/models/cube.glb")).failure.reset();
    e.page.set_top_row(e.doc.row_of(e.doc.text().find("![")) + 1);
    e.page.set_top_dy(0);
  });
  fakes.log->clear();
  img = frame(w);
  EXPECT_LT(model_row().model_box.bottom(), text_origin(w).y);
  EXPECT_TRUE(fakes.calls("model.paint").empty());
}

}  // namespace
}  // namespace pennet_editor::view
