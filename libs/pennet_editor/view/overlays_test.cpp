// The frame-end step, headless: offscreen windows on a fake clock with timers run by hand. Anchors are
// checked against the frame's geometry and the theme's tokens; "asks for a frame" is whether the window
// draws again when asked to draw what is pending.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pennet_editor/view/test_support.h"

namespace pennet_editor::view {
namespace {

using pennet_doc::BlockKind;

class OverlaysTest : public ViewTest {
 protected:
  OverlaysTest() { app.use_manual_executor(clock); }

  ui::Window& open(std::string text, ui::Size size = {1280, 840}) { return open_window(std::move(text), size); }
  static void frame(ui::Window& w) { draw(w); }
  // Whether the window has a frame pending (a repaint asked during the last one).
  static bool repaints(ui::Window& w) {
    const uint64_t before = w.frame_count();
    w.draw_if_needed();
    return w.frame_count() > before;
  }
  // Runs the timers due after `d` and answers whether they asked for a frame.
  bool wakes_after(ui::Window& w, base::Nanos d) {
    clock.advance(d);
    app.run_due();
    return repaints(w);
  }
  // Draws until the window settles: anchors and the section follow the layout one frame late.
  void settle(ui::Window& w) {
    frame(w);
    for (int i = 0; i < 3 && repaints(w);) ++i;
  }
  const Editor& ed() const { return editor.read(); }
  void edit(const std::function<void(Editor&)>& fn) { with(editor, fn); }
  Offset offset_of(std::string_view words) const { return ed().doc.text().find(words); }
  const PlacedRow& holding(Offset o) const {
    for (const PlacedRow& g : *ed().page.rows())
      if (g.holds(o)) return g;
    ADD_FAILURE() << "no row holds " << o;
    return ed().page.rows()->front();
  }
};

std::string paragraphs(int n, const std::string& prefix = "Paragraph") {
  std::string text;
  for (int i = 0; i < n; ++i) text += prefix + " " + std::to_string(i) + " with a few words.\n\n";
  return text;
}

// A focused, idle editor wakes only at the blink flips: at the end of the hold, then every blink period;
// with no blink it sets no timer at all.
TEST_F(OverlaysTest, BlinkTimerWakesAtEachFlip) {
  ui::Window& w = open("Some text\n");
  focus(w, true);
  const base::Instant t0 = clock.now();
  settle(w);
  EXPECT_EQ(ed().page.next_flip(), base::Instant(t0.nanos() + 500 * ms));
  EXPECT_FALSE(wakes_after(w, 499 * ms));
  EXPECT_TRUE(wakes_after(w, 1 * ms));
  EXPECT_EQ(ed().page.next_flip(), base::Instant(t0.nanos() + 1030 * ms));
  EXPECT_FALSE(wakes_after(w, 529 * ms));
  EXPECT_TRUE(wakes_after(w, 1 * ms));
  EXPECT_FALSE(wakes_after(w, 529 * ms));
  EXPECT_TRUE(wakes_after(w, 1 * ms));

  set_theme([](Tokens& t) { t.motion.caret_blink_ms = 0; });
  ui::Window& still = open("Other text\n");
  focus(still, true);
  settle(still);
  EXPECT_FALSE(ed().page.next_flip());
  EXPECT_FALSE(ed().page.flip_pending());
  EXPECT_FALSE(wakes_after(still, 5'000 * ms));
}

// A blink flip at rest lays nothing out and repaints the caret's rectangle only, on every shape of note the
// caret can rest in.
TEST_F(OverlaysTest, BlinkRepaintsTheCaretOnly) {
  std::string code = "```\n";
  for (int i = 0; i < 400; ++i) code += "line " + std::to_string(i) + "\n";
  code += "```\n";
  std::string table = "| a | b |\n|---|---|\n";
  for (int i = 0; i < 200; ++i) table += "| " + std::to_string(i) + " | cell |\n";
  struct Case {
    const char* name;
    std::string text;
    std::string caret_at;
  };
  const Case cases[] = {
      {"paragraphs", paragraphs(60), "Paragraph 3"},
      {"long code block", "# Log\n\n" + code, "line 7"},
      {"long table", "# Rows\n\n" + table, "| 5 |"},
      {"quote and list", "> quoted **words**\n> more\n\n- one\n- two [link](x)\n", "two"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::Window& w = open(c.text);
    focus(w, true);
    const Offset at = offset_of(c.caret_at) + 2;
    edit([&](Editor& e) { e.doc.place_caret(at); });
    settle(w);
    const base::Instant flip = *ed().page.next_flip();
    const uint64_t made = ed().page.layouts_made();
    clock.advance(flip.saturating_since(clock.now()));
    app.run_due();
    ASSERT_TRUE(repaints(w)) << "the caret hides";
    EXPECT_EQ(ed().page.layouts_made(), made);
    const PlacedRow& g = holding(at);
    const ui::Point p = g.point_of(at);
    const ui::Bounds caret = ui::bounds(p.x - 4, p.y - 4, 8 + theme().caret.width, g.line_height + 8);
    ASSERT_FALSE(w.damage().rects.empty());
    EXPECT_FALSE(w.damage().scroll);
    for (const ui::Bounds& r : w.damage().rects) {
      EXPECT_GE(r.left(), caret.left());
      EXPECT_GE(r.top(), caret.top());
      EXPECT_LE(r.right(), caret.right());
      EXPECT_LE(r.bottom(), caret.bottom());
    }
    EXPECT_FALSE(wakes_after(w, 529 * ms)) << "nothing runs until the next flip";
    EXPECT_TRUE(wakes_after(w, 1 * ms));
    EXPECT_EQ(ed().page.layouts_made(), made);
  }
}

// A caret scrolled out of the page blinks no pixel, so it sets no timer; scrolled back, it blinks again.
TEST_F(OverlaysTest, CaretOutOfViewSetsNoTimer) {
  ui::Window& w = open(paragraphs(300));
  focus(w, true);
  settle(w);
  ASSERT_TRUE(ed().page.next_flip());
  edit([](Editor& e) { e.page.scroll_by(6000); });
  settle(w);
  EXPECT_FALSE(ed().page.next_flip());
  EXPECT_FALSE(ed().page.flip_pending());
  EXPECT_FALSE(wakes_after(w, 5'000 * ms)) << "no frame while the caret is out of sight";
  edit([](Editor& e) { e.page.scroll_by(-6000); });
  settle(w);
  ASSERT_TRUE(ed().page.next_flip());
  clock.advance(ed().page.next_flip()->saturating_since(clock.now()));
  app.run_due();
  EXPECT_TRUE(repaints(w)) << "the caret blinks again";
  EXPECT_FALSE(w.damage().rects.empty());
}

// Moving the caret before the flip replaces the timer: the old one never fires.
TEST_F(OverlaysTest, CaretMoveReplacesTheTimer) {
  ui::Window& w = open("Some text here\n");
  focus(w, true);
  frame(w);
  clock.advance(200 * ms);
  edit([](Editor& e) { e.doc.place_caret(4); });
  frame(w);
  EXPECT_FALSE(wakes_after(w, 300 * ms)) << "the first timer was cancelled";
  EXPECT_TRUE(wakes_after(w, 200 * ms));
}

// The caret timer holds the editor weakly: once the editor is gone it does nothing.
TEST_F(OverlaysTest, TimerOutlivesNoEditor) {
  ui::Window& w = open("Some text\n");
  focus(w, true);
  frame(w);
  ui::WeakEntity<Editor> weak = editor.downgrade();
  // Moved out and dropped while the timer is pending.
  ui::Task pending = const_cast<Editor&>(ed()).page.take_flip_task();
  editor = {};
  w.close();
  EXPECT_FALSE(weak.upgrade());
  clock.advance(600 * ms);
  app.run_due();
  EXPECT_TRUE(pending.finished());
}

// A frame that places everything where it was asks for no other frame, also when the theme makes the
// anchors NaN.
TEST_F(OverlaysTest, IdenticalFrameAsksNoRepaint) {
  for (const bool nan_theme : {false, true}) {
    SCOPED_TRACE(nan_theme ? "NaN theme" : "built-in theme");
    if (nan_theme) {
      set_theme([](Tokens& t) {
        t.toolbar.height = kNaN;
        t.page.margin = kNaN;
        t.agents.note_width = kNaN;
        t.slash.width = kNaN;
      });
    }
    ui::Window& w = open("# Heading\n\nSome words to select.\n\n| a | b |\n|---|---|\n| 1 | 2 |\n");
    focus(w, true);
    edit([&](Editor& e) {
      e.agents.add_agent({"Ada", "agent"});
      e.agents.add_note({{NoteEntry{std::nullopt, "note", "body", std::nullopt, false}}, 0});
      e.doc.select({e.doc.text().find("words"), e.doc.text().find("words") + 5});
    });
    frame(w);
    EXPECT_TRUE(repaints(w)) << "the first frame places the overlays";
    EXPECT_FALSE(repaints(w));
    frame(w);
    EXPECT_FALSE(repaints(w));
    if (nan_theme) {
      ASSERT_TRUE(ed().overlays.toolbar_at);
      EXPECT_TRUE(std::isnan(ed().overlays.toolbar_at->y));
      EXPECT_TRUE(std::isnan(ed().overlays.notes_x));
    }
  }
}

// The wrap bar sits above a selection inside one block, below the line when that would leave the top;
// there is none while the button is down, across blocks, with the format bar pinned, or unfocused.
TEST_F(OverlaysTest, WrapBar) {
  ui::Window& w = open("# Title words\n\n" + paragraphs(6));
  const Toolbar& tb = theme().toolbar;
  const auto select = [&](std::string_view from, size_t length) {
    edit([&](Editor& e) {
      const Offset a = e.doc.text().find(from);
      e.doc.select({a, a + length});
    });
    settle(w);
  };
  focus(w, true);
  select("Paragraph 3", 9);
  {
    const Offset lo = offset_of("Paragraph 3");
    const PlacedRow& g = holding(lo);
    const ui::Point p = g.point_of(lo) - text_origin(w);
    ASSERT_TRUE(ed().overlays.toolbar_at);
    EXPECT_EQ(*ed().overlays.toolbar_at, (ui::Point{std::max(p.x, 8.f), p.y - (tb.height + 10 + tb.gap_above)}));
  }
  select("Title", 5);
  {
    const PlacedRow& g = holding(offset_of("Title"));
    const ui::Point p = g.point_of(offset_of("Title")) - text_origin(w);
    ASSERT_LT(p.y - (tb.height + 10 + tb.gap_above), 0);
    ASSERT_TRUE(ed().overlays.toolbar_at);
    EXPECT_EQ(ed().overlays.toolbar_at->y, p.y + g.line_height + tb.gap_above);
  }
  select("Paragraph 2", 35);  // into the next paragraph
  EXPECT_FALSE(ed().overlays.toolbar_at);
  edit([](Editor& e) { e.page.set_selecting(true); });
  select("Paragraph 3", 9);
  EXPECT_FALSE(ed().overlays.toolbar_at);
  edit([](Editor& e) { e.page.set_selecting(false); });
  fakes.workspace->pinned = true;
  select("Paragraph 3", 9);
  EXPECT_FALSE(ed().overlays.toolbar_at);
  fakes.workspace->pinned = false;
  focus(w, false);
  select("Paragraph 3", 9);
  EXPECT_FALSE(ed().overlays.toolbar_at);
}

// The table buttons: "+ Row" 8 px right of the table with its top 24 px above the table's bottom, "+ Column"
// level with the table's top; only while focused with the caret in the table.
TEST_F(OverlaysTest, TableButtons) {
  ui::Window& w = open("Before\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\nAfter\n");
  focus(w, true);
  edit([](Editor& e) { e.doc.place_caret(e.doc.text().find("| 1") + 2); });
  settle(w);
  const PlacedRow& table = holding(ed().doc.head());
  ASSERT_TRUE(table.grid);
  const float W = table.grid->columns.back(), H = table.grid->rows.back();
  ASSERT_TRUE(ed().overlays.table_box);
  const ui::Point o = table.origin - text_origin(w);
  EXPECT_EQ(ed().overlays.table_box->first, (ui::Point{o.x + W + 8, o.y + H - 24}));
  EXPECT_EQ(ed().overlays.table_box->second, (ui::Point{o.x + W + 8, o.y}));

  focus(w, false);
  settle(w);
  EXPECT_FALSE(ed().overlays.table_box);
  focus(w, true);
  edit([](Editor& e) { e.doc.place_caret(e.doc.text().find("After")); });
  settle(w);
  EXPECT_FALSE(ed().overlays.table_box);
}

// Margin-note cards: in anchor order, one under the other with the gap between, never above the element's
// top; none when the window is too narrow for them beside the column.
TEST_F(OverlaysTest, MarginNoteCards) {
  const std::string text = "Intro\n\n" + paragraphs(30);
  const auto add_notes = [](Editor& e) {
    e.agents.add_agent({"Ada", "agent"});
    const NoteEntry short_entry{std::nullopt, "Note", "Short", std::nullopt, false};
    const Offset second = e.doc.text().find("Paragraph 1 ");
    e.agents.add_note({{short_entry}, second + 3});
    e.agents.add_note({{short_entry}, e.doc.text().find("Intro")});
    e.agents.add_note({{short_entry, short_entry}, second});
  };
  ui::Window& w = open(text);
  edit(add_notes);
  settle(w);
  const pennet_editor::Agents& a = theme().agents;
  const auto& placements = ed().overlays.placements;
  ASSERT_EQ(placements.size(), 3u);
  EXPECT_EQ(placements[0].first, 1u);
  const float top = text_origin(w).y;
  EXPECT_EQ(placements[0].second, holding(offset_of("Intro")).origin.y - top);
  // Notes 0 and 2 share a row: list order, the second below the first card and its gap.
  EXPECT_EQ(placements[1].first, 0u);
  EXPECT_EQ(placements[1].second, holding(offset_of("Paragraph 1 ")).origin.y - top);
  EXPECT_EQ(placements[2].first, 2u);
  EXPECT_EQ(placements[2].second, placements[1].second + 2 * a.note_line + a.note_gap);
  const ui::Bounds column = ui::bounds(holding(offset_of("Intro")).origin.x, 0, theme().page.column, 840);
  EXPECT_EQ(ed().overlays.notes_x, column.left() + column.size.width + theme().page.margin - a.note_width);

  // The first note's row scrolled above the view: its card stays at the top.
  edit([](Editor& e) {
    e.page.set_top_row(e.doc.row_of(e.doc.text().find("Intro")) + 1);
    e.page.set_top_dy(0);
  });
  settle(w);
  ASSERT_FALSE(ed().overlays.placements.empty());
  EXPECT_EQ(ed().overlays.placements[0], (std::pair<uint64_t, float>{1, 0}));

  ui::Window& narrow = open(text, {700, 840});
  edit(add_notes);
  settle(narrow);
  EXPECT_GT(ed().overlays.notes_x + a.note_width, 700);
  EXPECT_TRUE(ed().overlays.placements.empty());
}

// The section heading is the last heading at or before the first row reaching 4 px into the view; it
// follows scrolling, and scrolling inside one section asks for no frame.
TEST_F(OverlaysTest, SectionHeadingFollowsScrolling) {
  ui::Window& w =
      open("Preface\n\n# Alpha\n\n" + paragraphs(40, "In alpha") + "## Beta\n\n" + paragraphs(40, "In beta"));
  settle(w);
  EXPECT_FALSE(ed().page_header.section()) << "no heading above the first row";
  const auto scroll_to = [&](std::string_view words) {
    edit([&](Editor& e) {
      e.page.set_top_row(e.doc.row_of(e.doc.text().find(words)));
      e.page.set_top_dy(0);
    });
    frame(w);
  };
  scroll_to("In alpha 3");
  ASSERT_TRUE(ed().page_header.section());
  EXPECT_EQ(ed().page_header.section()->text, "Alpha");
  EXPECT_EQ(ed().page_header.section()->offset, offset_of("Alpha"));
  EXPECT_TRUE(repaints(w));
  scroll_to("In alpha 9");
  EXPECT_EQ(ed().page_header.section()->text, "Alpha");
  EXPECT_FALSE(repaints(w)) << "same section";
  scroll_to("In beta 2");
  EXPECT_EQ(ed().page_header.section()->text, "Beta");
  EXPECT_EQ(ed().page_header.section()->level, 2);
  EXPECT_TRUE(repaints(w));
}

// Changed-line highlights are stamped once their row is wholly in view and gone 3.4 s after the stamp; one
// partly visible stays unstamped.
TEST_F(OverlaysTest, ChangedLineHighlights) {
  ui::Window& w = open(paragraphs(60));
  frame(w);
  // The last row of the frame reaches below the element's bottom; the one before it is wholly in view.
  const auto& rows = *ed().page.rows();
  ASSERT_GE(rows.size(), 3u);
  const PlacedRow* partly = nullptr;
  const PlacedRow* whole = nullptr;
  for (const PlacedRow& g : rows) {
    if (!g.block) continue;
    if (g.origin.y + g.height > 840 && g.origin.y < 840 && !partly) partly = &g;
    if (g.origin.y >= 0 && g.origin.y + g.height <= 840) whole = &g;
  }
  ASSERT_TRUE(whole);
  const pennet_doc::Range seen{whole->block->line_start, whole->block->end};
  const Offset below = offset_of("Paragraph 59");
  std::optional<pennet_doc::Range> cut;
  if (partly) cut = pennet_doc::Range{partly->block->line_start, partly->block->end};
  edit([&](Editor& e) {
    e.page.mark_changed(seen);
    if (cut) e.page.mark_changed(*cut);
    e.page.mark_changed({below, below + 5});
  });
  const base::Instant t0 = clock.now();
  frame(w);
  ASSERT_EQ(ed().page.changed_lines().size(), cut ? 3u : 2u);
  EXPECT_EQ(ed().page.changed_lines()[0].start, t0);
  if (cut) {
    EXPECT_FALSE(ed().page.changed_lines()[1].start) << "partly visible";
  }
  EXPECT_FALSE(ed().page.changed_lines().back().start) << "below the view";
  EXPECT_FALSE(wakes_after(w, 20 * ms)) << "no frame while it holds";
  clock.advance(3'400 * ms - 20 * ms);
  frame(w);
  EXPECT_EQ(ed().page.changed_lines().size(), cut ? 2u : 1u);
  wakes_after(w, 20 * ms);  // the frame asked before the removal
  EXPECT_FALSE(wakes_after(w, 20 * ms)) << "nothing left to animate";
}

// While every stamped bar holds at full strength the window draws nothing: one timer wakes it when the first
// bar starts to fade, animation frames run only while one fades, and the timer follows the bars that are
// added or go.
TEST_F(OverlaysTest, ChangedBarsWakeOnlyToFade) {
  ui::Window& w = open(paragraphs(3));
  const auto line = [&](int n) {
    const Offset at = offset_of("Paragraph " + std::to_string(n));
    return pennet_doc::Range{at, at + 30};
  };
  // Steps the clock 20 ms at a time for `d`; answers how many steps drew a frame.
  const auto frames_during = [&](base::Nanos d) {
    int n = 0;
    for (base::Nanos t = 0; t < d; t += 20 * ms) n += wakes_after(w, 20 * ms) ? 1 : 0;
    return n;
  };
  settle(w);
  EXPECT_FALSE(wakes_after(w, 20 * ms)) << "an unfocused window with no bar is at rest";

  // One bar: quiet through the hold, woken at the first fade, then frames until it is gone.
  edit([&](Editor& e) { e.page.mark_changed(line(0)); });
  frame(w);  // stamps it
  EXPECT_TRUE(ed().page.fade_wake_pending());
  EXPECT_EQ(frames_during(2'480 * ms), 0) << "the hold";
  EXPECT_TRUE(wakes_after(w, 20 * ms)) << "the fade starts at 2.5 s";
  EXPECT_EQ(frames_during(900 * ms), 45) << "a frame every step while it fades, the last one without it";
  EXPECT_TRUE(ed().page.changed_lines().empty());
  EXPECT_EQ(frames_during(1'000 * ms), 0) << "gone";
  EXPECT_FALSE(ed().page.fade_wake_pending());

  // A bar added a second after the first keeps the first one's timer; once the first is gone the window
  // is quiet until the second one fades.
  edit([&](Editor& e) { e.page.mark_changed(line(0)); });
  frame(w);
  clock.advance(1'000 * ms);
  edit([&](Editor& e) { e.page.mark_changed(line(2)); });
  frame(w);
  EXPECT_EQ(frames_during(1'480 * ms), 0);
  EXPECT_EQ(frames_during(920 * ms), 46) << "the first one fades and goes";
  ASSERT_EQ(ed().page.changed_lines().size(), 1u);
  EXPECT_EQ(frames_during(80 * ms), 0) << "the second one still holds";
  EXPECT_TRUE(wakes_after(w, 20 * ms)) << "the second one fades";

  // Bars that go before their fade take the timer with them.
  edit([&](Editor& e) {
    e.page.clear_changed();
    e.page.mark_changed(line(1));
  });
  frame(w);
  EXPECT_TRUE(ed().page.fade_wake_pending());
  wakes_after(w, 20 * ms);  // the frame asked before the bars were replaced
  edit([&](Editor& e) { e.page.clear_changed(); });
  frame(w);
  EXPECT_FALSE(ed().page.fade_wake_pending());
  EXPECT_EQ(frames_during(4'000 * ms), 0);
}

// The slash menu sits below the "/" when it fits above the element's bottom, else above the line.
TEST_F(OverlaysTest, SlashAnchor) {
  ui::Window& w = open("/\n\n" + paragraphs(60) + "/\n");
  const Slash& s = theme().slash;
  const float h = float(s.visible) * s.row + 14;
  edit([](Editor& e) { e.slash_menu.follow({{0, ""}}); });
  settle(w);
  {
    const PlacedRow& g = holding(0);
    ASSERT_TRUE(ed().overlays.slash_at);
    const ui::Point o = text_origin(w);
    EXPECT_EQ(*ed().overlays.slash_at,
              (ui::Point{std::max(g.point_of(0).x - o.x, 8.f), g.origin.y - o.y + g.line_height + 4}));
  }
  const Offset last = ed().doc.text().rfind('/');
  edit([&](Editor& e) {
    e.slash_menu.follow({{last, ""}});
    e.doc.place_caret(last);
    e.page.set_reveal(true);
  });
  settle(w);
  const PlacedRow& g = holding(last);
  ASSERT_GT(g.origin.y + g.line_height + 4 + h, 840);
  ASSERT_TRUE(ed().overlays.slash_at);
  EXPECT_EQ(ed().overlays.slash_at->y, std::max(g.point_of(last).y - text_origin(w).y - h - 4, 4.f));
  // A "/" in no laid-out row: no anchor.
  edit([](Editor& e) { e.slash_menu.follow({{0, ""}}); });
  settle(w);
  EXPECT_FALSE(ed().overlays.slash_at);
}

// While revealed marks fade in, every frame asks for the next one; once they are in, none.
TEST_F(OverlaysTest, RevealFadeAnimates) {
  set_theme([](Tokens& t) { t.motion.reveal_fade_ms = 200; });
  ui::Window& w = open("Plain and **bold** words\n\nOther\n");
  edit([](Editor& e) { e.doc.place_caret(e.doc.text().find("Other")); });
  settle(w);
  EXPECT_FALSE(wakes_after(w, 20 * ms));
  edit([](Editor& e) { e.doc.place_caret(e.doc.text().find("bold") + 1); });
  frame(w);
  EXPECT_FALSE(ed().page.fades().empty());
  EXPECT_TRUE(wakes_after(w, 20 * ms));
  clock.advance(200 * ms);
  frame(w);
  wakes_after(w, 20 * ms);  // the frame asked before the fade ended
  EXPECT_FALSE(wakes_after(w, 20 * ms));
}

// A root view that shows one element, for drawing a card on its own.
struct Showcase {
  std::function<ui::AnyElement()> make;
  ui::AnyElement render(ui::Window&, ui::Context<Showcase>&) { return make(); }
};

// A card holds its entries in order; an agent's entry is signed with the agent's label and name, one by an
// agent outside the list with nothing, the user's with "You"; entries after the first get a rule above.
TEST_F(OverlaysTest, NoteCardEntries) {
  open("Text\n");
  edit([](Editor& e) {
    e.agents.add_agent({"Ada", "Reviewer"});
    e.agents.add_note({{NoteEntry{0, "now", "Looks fine.", std::nullopt, true},
                        NoteEntry{std::nullopt, "later", "Thanks!", std::string("Applied"), false},
                        NoteEntry{7, "x", "From afar.", std::nullopt, false}},
                       0});
  });
  const Tokens& t = theme();
  ui::WindowOptions options;
  options.show = false;
  options.size = {600, 600};
  ui::Window& w = ui::Window::open<Showcase>(app, options, [&](ui::Window&, ui::Context<Showcase>&) {
    return Showcase{[&] { return ed().render_note_card(0, 0, t); }};
  });
  w.request_frame();
  w.draw_if_needed();
  std::vector<std::string> texts;
  size_t rules = 0;
  for (const auto& cmd : w.scene().commands()) {
    if (const auto* text = std::get_if<ui::TextCmd>(&cmd); text && !text->backgrounds)
      texts.push_back(text->line->text());
    if (const auto* q = std::get_if<ui::Quad>(&cmd); q && q->border_widths.top == 1 && q->border_color == t.color.line)
      ++rules;
  }
  // The accept key in the platform's key names.
#ifdef __APPLE__
  const std::string accept = "Accept \u2318\u21a9";
#else
  const std::string accept = "Accept Ctrl+Return";
#endif
  EXPECT_EQ(texts, (std::vector<std::string>{"Reviewer \u00b7 Ada", "now", "Looks fine.", accept, "Reject", "You",
                                             "later", "Thanks!", "Applied", "", "x", "From afar."}));
  EXPECT_EQ(rules, 2u);
}

}  // namespace
}  // namespace pennet_editor::view
