// Long blocks indexed by line, headless: only the lines that reach the view are shaped, the rest keep
// estimated heights that are corrected as they are shaped, the line at the top stays there, hit tests and
// selection rectangles work over unshaped lines, and a frame with no change lays nothing out.
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pennet_editor/view/test_support.h"

namespace pennet_editor::view {
namespace {

constexpr float kHeight = 840;

class LinesTest : public ViewTest {
 protected:
  // A fenced code block of `count` lines made by `line`, after a heading.
  static std::string code(uint64_t count, const std::function<std::string(uint64_t)>& line) {
    std::string text = "# Log\n\n```\n";
    for (uint64_t i = 0; i < count; ++i) text += line(i) + "\n";
    return text + "```\n";
  }
  // The frame's row holding the code block.
  static const PlacedRow& block_row(const Prepainted& frame) {
    for (const auto& g : frame.rows)
      if (g.block && g.block->kind == pennet_doc::BlockKind::CodeBlock) return g;
    ADD_FAILURE() << "no code row";
    return frame.rows.front();
  }
  // The block's layout as the page keeps it (with its index).
  const Shaped& cached(const ui::Entity<Editor>& editor, const PlacedRow& g) {
    return with(editor, [&](Editor& e) -> const Shaped& {
      const uint64_t row = e.doc.row_of(g.block->content_start);
      return e.page.shaped(row, [](uint64_t) -> Shaped {
        ADD_FAILURE() << "the row was not laid out";
        return {};
      });
    });
  }
  // The display lines' tops when the whole text is shaped at once, as a short block is.
  static std::vector<float> full_tops(const Shaped& s) {
    auto layouts = ui::TextSystem::get().shape_text(s.projection.text, s.index->size, s.index->runs, s.index->wrap);
    std::vector<float> tops;
    float y = 0;
    for (const auto& l : *layouts) {
      tops.push_back(y);
      y += float(l->wrap_boundaries().size() + 1) * s.line_height;
    }
    return tops;
  }
};

std::string short_line(uint64_t i) { return "line " + std::to_string(i); }
// Long enough to wrap, in characters of three bytes each (the estimate goes by bytes), so its estimate is
// off until it is shaped.
std::string long_line(uint64_t i) {
  std::string s = "entry " + std::to_string(i) + " ";
  for (int k = 0; k < 160; ++k) s += "\u6f22";
  return s;
}

// The lines shaped in view stand where shaping the whole block at once puts them, with the same text;
// blocks under the threshold are not indexed at all.
TEST_F(LinesTest, ShapedLinesMatchTheFullLayout) {
  struct Case {
    const char* name;
    uint64_t lines;
    std::string (*line)(uint64_t);
    bool indexed;
  };
  const Case cases[] = {
      {"short block", kIndexedLines - 4, short_line, false},
      {"long block of short lines", 5000, short_line, true},
      {"long block of wrapped lines", 400, long_line, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto editor = make(code(c.lines, c.line));
    const Prepainted frame = layout(editor);
    const PlacedRow& g = block_row(frame);
    const Shaped& s = cached(editor, g);
    EXPECT_EQ(s.index.has_value(), c.indexed);
    if (!c.indexed) {
      EXPECT_EQ(g.lines.size(), c.lines + 2) << "the fences and the code";
      continue;
    }
    ASSERT_EQ(g.lines.size(), c.lines + 2);
    const std::vector<float> tops = full_tops(s);
    uint64_t shaped = 0;
    for (size_t i = 0; i < g.lines.size() && g.lines[i].layout; ++i, ++shaped) {
      EXPECT_NEAR(g.lines[i].y, tops[i], 0.01) << "line " << i;
      const std::string_view display = g.projection.text;
      const size_t end = display.find('\n', g.lines[i].start);
      EXPECT_EQ(g.lines[i].layout->text(), display.substr(g.lines[i].start, end - g.lines[i].start));
    }
    EXPECT_GT(shaped, 0u);
    EXPECT_GE(g.origin.y + g.lines[shaped - 1].y, kHeight) << "the view is covered";
    EXPECT_LT(shaped, c.lines / 2) << "lines far below stay unshaped";
    EXPECT_FALSE(g.lines.back().layout);
  }
}

// Unshaped lines carry estimates; shaping corrects them, moving the lines below and the row's height, and
// the row's height always ends below its last line's estimate.
TEST_F(LinesTest, EstimatesAreCorrectedAsLinesAreShaped) {
  auto editor = make(code(600, long_line));
  const Prepainted first = layout(editor);
  const PlacedRow& a = block_row(first);
  const float height_before = a.height;
  const float last_before = a.lines.back().y;
  // Scroll by a screen: the next screen's lines are shaped and the estimate below moves by what they grew.
  with(editor, [&](Editor& e) { e.page.scroll_by(2 * kHeight); });
  const Prepainted second = layout(editor);
  const PlacedRow& b = block_row(second);
  uint64_t shaped = 0;
  for (size_t i = 0; i + 1 < b.lines.size(); ++i) {
    if (!b.lines[i].layout) continue;
    ++shaped;
    const float h = float(b.lines[i].layout->wrap_boundaries().size() + 1) * b.line_height;
    EXPECT_NEAR(b.lines[i + 1].y - b.lines[i].y, h, 0.01) << "line " << i;
  }
  EXPECT_GT(shaped, 0u);
  EXPECT_NE(b.height, height_before) << "word wrapping takes more lines than the estimate";
  EXPECT_NEAR(b.height - height_before, b.lines.back().y - last_before, 0.05);
  EXPECT_GT(b.height, b.lines.back().y);
}

// When the block is laid out again (an edit), lines above the top fall back to estimates, yet the line at
// the top of the view stays at the same place on screen.
TEST_F(LinesTest, TheLineAtTheTopStaysWhenHeightsAboveChange) {
  const std::string text = code(600, long_line);
  auto editor = make(text);
  layout(editor);
  // Scroll down a screen at a time, shaping every line on the way (their heights differ from the estimates).
  for (int i = 0; i < 6; ++i) {
    with(editor, [&](Editor& e) { e.page.scroll_by(kHeight * 0.8f); });
    layout(editor);
  }
  const Prepainted before = layout(editor);
  const PlacedRow& g = block_row(before);
  const uint64_t top = line_at(g.lines, -g.origin.y + 100);
  const float screen_y = g.origin.y + g.lines[top].y;
  ASSERT_GT(top, 10u);
  // An edit after the block: the block is laid out again from scratch.
  with(editor, [&](Editor& e) {
    e.doc.place_caret(text.size());
    e.doc.insert("x");
  });
  const Prepainted after = layout(editor);
  const PlacedRow& h = block_row(after);
  ASSERT_LT(top, h.lines.size());
  EXPECT_NEAR(h.origin.y + h.lines[top].y, screen_y, 0.5f);
  EXPECT_EQ(h.lines[top].start, g.lines[top].start);
}

// Lines added or removed above the top line inside the same block (an edit, or an outside change merged
// in) leave the text in view where it was: the top line is the same line of text, at the same place on
// screen. Changes below it, or that reach into it, keep or clamp it as the text allows.
TEST_F(LinesTest, TheTopLineFollowsLinesAddedAboveItInTheBlock) {
  const std::string text = code(5000, short_line);
  // Where a short line starts in the text, and where the line after it does.
  const auto at = [&](uint64_t i) { return text.find("\n" + short_line(i) + "\n") + 1; };
  struct Case {
    const char* name;
    Offset start, end;
    std::string insert;
    std::string top_after;                            // the text of the top line after the change
    std::optional<state::Edit> below = std::nullopt;  // a second edit merged in with the first, as an outside change
  };
  const Case cases[] = {
      {"a line inserted above", at(10), at(10), "new line\n", short_line(3000)},
      {"lines inserted above", at(10), at(10), "a\nb\nc\nd\n", short_line(3000)},
      {"a line removed above", at(10), at(11), "", short_line(3000)},
      {"text joined above", at(10) - 1, at(10), "", short_line(3000)},
      {"a line inserted below", at(3200), at(3200), "new line\n", short_line(3000)},
      {"the top line removed with lines above", at(2990), at(3005), "", short_line(3005)},
      {"lines merged in above and below", at(10), at(10), "a\nb\n", short_line(3000),
       state::Edit{at(3200), at(3200), "c\nd\ne\n"}},
      {"lines merged in around the top line", at(2990), at(2990), "a\n", short_line(3000),
       state::Edit{at(3001), at(3001), "b\nc\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto editor = make(text);
    // To line 3000's top: the block's row at the top, the text scrolled past the lines above it.
    const Prepainted first = layout(editor);
    const PlacedRow& f = block_row(first);
    const uint64_t target = 3001;  // after the opening fence
    with(editor, [&](Editor& e) { e.page.scroll_by(f.origin.y + f.lines[target].y + 5); });
    const Prepainted before = layout(editor);
    const PlacedRow& g = block_row(before);
    const uint64_t top = line_at(g.lines, -g.origin.y + 0.5f);
    ASSERT_EQ(top, target);
    const float screen_y = g.origin.y + g.lines[top].y;
    with(editor, [&](Editor& e) {
      if (c.below) e.doc.apply_external({state::Edit{c.start, c.end, c.insert}, *c.below});
      else e.doc.replace(c.start, c.end, c.insert);
    });
    const Prepainted after = layout(editor);
    const PlacedRow& h = block_row(after);
    const uint64_t now_top = line_at(h.lines, -h.origin.y + 0.5f);
    const std::string_view display = h.projection.text;
    const Offset s = h.lines[now_top].start;
    EXPECT_EQ(display.substr(s, display.find('\n', s) - s), c.top_after);
    EXPECT_NEAR(h.origin.y + h.lines[now_top].y, screen_y, 0.5f);
  }
}

// Hit tests, caret points and selection rectangles over an indexed block: a point in view finds the line
// under it, and a selection from a shaped line to one far below (unshaped) fills the view down to its clip
// and no further.
TEST_F(LinesTest, HitTestsAndSelectionsOverUnshapedLines) {
  const std::string text = code(5000, short_line);
  auto editor = make(text);
  const Prepainted frame = layout(editor);
  const PlacedRow& g = block_row(frame);
  with(editor, [&](Editor& e) { e.page.keep_rows(frame.rows); });
  struct Case {
    uint64_t line;
  };
  for (const Case c : {Case{1}, Case{3}, Case{10}}) {
    SCOPED_TRACE(c.line);
    const ui::Point p = g.origin + ui::Point{2, g.lines[c.line].y + g.line_height * 0.5f};
    const auto at = with(editor, [&](Editor& e) { return e.offset_at(p); });
    ASSERT_TRUE(at);
    const std::string want = short_line(c.line - 1) + "\n";  // after the opening fence
    EXPECT_EQ(text.compare(*at, 5, want, 0, 5), 0) << "offset " << *at;
    const ui::Point caret = g.point_of(*at);
    EXPECT_NEAR(caret.y, g.origin.y + g.lines[c.line].y, 0.5f);
  }
  const Offset from = text.find(short_line(2) + "\n");
  const Offset to = text.find(short_line(3999) + "\n");
  ASSERT_FALSE(g.lines[4000].layout);
  const ui::Bounds clip = ui::bounds(0, 0, 1280, kHeight);
  const auto rects = g.range_rects(from, to, false, 1000, clip);
  ASSERT_FALSE(rects.empty());
  EXPECT_NEAR(rects.front().top(), g.origin.y + g.lines[3].y, 0.5f);
  EXPECT_GE(rects.back().bottom(), kHeight - g.line_height);
  EXPECT_LE(rects.back().top(), kHeight);
  EXPECT_LT(rects.size(), 100u) << "only the lines in view";
  // The caret on an unshaped line stands at its estimated top.
  EXPECT_FLOAT_EQ(g.point_of(to).y, g.origin.y + g.lines[4000].y);
}

// A frame where nothing changed lays nothing out: the caret blinking, or the same frame drawn again.
TEST_F(LinesTest, AFrameWithNoChangeLaysNothingOut) {
  auto editor = make(code(5000, short_line));
  layout(editor);
  const uint64_t made = with(editor, [](Editor& e) { return e.page.layouts_made(); });
  for (int i = 0; i < 3; ++i) {
    clock.advance(530 * base::kMillisecond);
    layout(editor);
  }
  EXPECT_EQ(with(editor, [](Editor& e) { return e.page.layouts_made(); }), made);
  // An edit lays out again.
  with(editor, [](Editor& e) { e.doc.insert("x"); });
  layout(editor);
  EXPECT_GT(with(editor, [](Editor& e) { return e.page.layouts_made(); }), made);
}

}  // namespace
}  // namespace pennet_editor::view
