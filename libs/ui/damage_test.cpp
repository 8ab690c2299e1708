#include "ui/damage.h"

#include <QImage>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/app.h"
#include "ui/scene.h"
#include "ui/text.h"

namespace ui {
namespace {

// A page like the editor's: a header with a label above a clipped, scrolled column of rows (a marker
// quad and a line of text each), a caret, and maybe a popup that straddles the column's top edge.
struct Page {
  float scroll = 0;
  int changed_row = -1;  // this row's text is another line
  float caret_y = 50;
  bool other_label = false;
  bool popup = false;
  bool background = false;  // a plain fill behind the rows that does not scroll
};

constexpr float kRowHeight = 24;
const Bounds kColumn = bounds(0, 40, 320, 200);

class DamageTest : public ::testing::Test {
 protected:
  DamageTest() {
    TextRun run;
    for (int i = 0; i < 20; ++i) {
      const std::string text = "Row " + std::to_string(i) + " of the page, with some words";
      run.len = text.size();
      rows_.push_back(TextSystem::get().shape_line(text, 15, {run}));
    }
    run.len = 7;
    changed_ = TextSystem::get().shape_line("Changed", 15, {run});
    label_ = TextSystem::get().shape_line("Label 1", 13, {run});
    other_label_ = TextSystem::get().shape_line("Label 2", 13, {run});
  }

  Scene draw(const Page& p) const {
    Scene s;
    s.set_viewport(bounds(0, 0, 320, 240));
    s.quad(fill(bounds(0, 0, 320, 38), rgb(0xeeeeee)));
    s.text(TextCmd{p.other_label ? other_label_ : label_, {10, 10}, 20});
    s.push_clip(kColumn);
    if (p.background) s.quad(fill(bounds(0, 30, 320, 220), rgb(0xf4f0e8)));
    for (size_t i = 0; i < rows_.size(); ++i) {
      const float y = kColumn.top() + 4 + float(i) * kRowHeight - p.scroll;
      s.quad(fill(bounds(8, y + 6, 8, 8), rgb(0x3366cc), Corners::all(4)));
      s.text(TextCmd{int(i) == p.changed_row ? changed_ : rows_[i], {24, y}, kRowHeight});
    }
    s.quad(fill(bounds(60, p.caret_y - p.scroll, 2, 20), rgb(0x000000)));
    s.pop_clip();
    if (p.popup) {
      s.shadow(bounds(200, 20, 100, 60), Corners::all(6), BoxShadow{hsla(0, 0, 0, 0.3f), {0, 2}, 8, 0});
      s.quad(fill(bounds(200, 20, 100, 60), rgb(0xffffff), Corners::all(6)));
    }
    return s;
  }

  App app;
  std::vector<ShapedLinePtr> rows_;
  ShapedLinePtr changed_, label_, other_label_;
};

// Every damaged rectangle lies within one of the places that changed (grown by the pixel of reach).
bool within(const Damage& d, const std::vector<Bounds>& places) {
  for (const Bounds& r : d.rects) {
    bool ok = false;
    for (const Bounds& p : places) {
      const Bounds g = p.inset(-2);
      ok = ok || (r.left() >= g.left() && r.top() >= g.top() && r.right() <= g.right() && r.bottom() <= g.bottom());
    }
    if (!ok) return false;
  }
  return true;
}

// What a window keeps of its last image, with the damage painted anew over it, equals the next frame
// drawn whole; and the damage is no more than what changed.
TEST_F(DamageTest, RepaintingTheDamageGivesTheFullFrame) {
  const Bounds header_label = bounds(0, 0, 120, 40);
  struct Case {
    const char* name;
    Page before, after;
    bool scrolls;
    std::vector<Bounds> places;  // where damage may lie; empty: anywhere
  } cases[] = {
      {"nothing changed", {}, {}, false, {}},
      {"one row's text", {}, {.changed_row = 3}, false, {bounds(0, 40 + 4 + 3 * kRowHeight - 10, 320, 44)}},
      {"the caret moved", {}, {.caret_y = 98}, false, {bounds(60, 50, 2, 20), bounds(60, 98, 2, 20)}},
      {"the header's label", {}, {.other_label = true}, false, {header_label}},
      {"a scroll by whole pixels", {}, {.scroll = 30}, true, {}},
      {"a scroll back up", {.scroll = 60}, {.scroll = 12}, true, {}},
      {"a scroll and an edit", {}, {.scroll = 24, .changed_row = 5}, true, {}},
      {"a scroll under a popup", {.popup = true}, {.scroll = 24, .popup = true}, true, {}},
      {"a scroll over a still background", {.background = true}, {.scroll = 36, .background = true}, true, {}},
      {"a scroll by a fraction", {}, {.scroll = 10.5f}, false, {kColumn}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Scene before = draw(c.before), after = draw(c.after);
    const Damage d = diff_scenes(before, after, 1);
    EXPECT_EQ(d.scroll.has_value(), c.scrolls);
    if (!c.scrolls && c.places.empty()) {
      EXPECT_TRUE(d.empty());
    }
    if (!c.places.empty()) {
      EXPECT_TRUE(within(d, c.places));
    }
    Image shown = before.render({320, 240}, 1, white());
    apply_damage(shown, after, d, 1, white());
    EXPECT_TRUE(shown.qimage() == after.render({320, 240}, 1, white()).qimage());
  }
}

// A scroll moves the column's pixels: what is painted anew is the strip it uncovers and nothing of the
// rows that only moved, nor the header.
TEST_F(DamageTest, AScrollPaintsOnlyTheUncoveredStrip) {
  const Damage d = diff_scenes(draw({}), draw({.scroll = 24}), 1);
  ASSERT_TRUE(d.scroll);
  EXPECT_EQ(*d.scroll, (ScrollMove{kColumn, -24}));
  const std::vector<Bounds> repaint = d.repaint();
  ASSERT_FALSE(repaint.empty());
  const Bounds strip = bounds(0, kColumn.bottom() - 24, 320, 24);
  EXPECT_EQ(repaint.back(), strip);
  // The caret moved with the rows: nothing but the strip is damaged.
  EXPECT_TRUE(within(d, {strip}));

  // Over a background that stays, only the columns with rows in them move, and only their strip is
  // painted: the background's pixels beside them are what they were.
  const Damage over = diff_scenes(draw({.background = true}), draw({.scroll = 24, .background = true}), 1);
  ASSERT_TRUE(over.scroll);
  const Bounds rows = over.scroll->area;
  EXPECT_EQ(rows.top(), kColumn.top());
  EXPECT_EQ(rows.bottom(), kColumn.bottom());
  EXPECT_EQ(rows.left(), 7) << "the markers' left edge, with their pixel of reach";
  EXPECT_LT(rows.right(), kColumn.right());
  EXPECT_TRUE(within(over, {bounds(rows.left(), kColumn.bottom() - 24, rows.size.width, 24)}));
}

// Typing at the end of a wrapped paragraph shapes it anew: only its last sub-line and the caret are
// painted again, and the result equals the paragraph drawn whole.
TEST_F(DamageTest, TypingInAWrappedParagraphDamagesItsChangedSubLines) {
  const std::string words =
      "Words that wrap over several lines of the column, one after another, and then more of them "
      "until the paragraph ends";
  const auto shape = [](const std::string& text) {
    TextRun run;
    run.len = text.size();
    return TextSystem::get().shape_text(text, 15, {run}, 200)->front();
  };
  const ShapedLinePtr before_line = shape(words), after_line = shape(words + "x");
  ASSERT_GE(before_line->sub_line_count(), 3u);
  ASSERT_EQ(before_line->sub_line_count(), after_line->sub_line_count());
  const float lh = 20;
  const size_t last = before_line->sub_line_count() - 1;
  const auto page = [&](const ShapedLinePtr& line, float caret_x) {
    Scene s;
    s.set_viewport(bounds(0, 0, 320, 240));
    s.text(TextCmd{line, {10, 10}, lh});
    s.quad(fill(bounds(10 + caret_x, 10 + float(last) * lh, 2, lh), rgb(0x000000)));
    return s;
  };
  const Scene before = page(before_line, before_line->sub_line_width(last));
  const Scene after = page(after_line, after_line->sub_line_width(last));
  const Damage d = diff_scenes(before, after, 1);
  EXPECT_FALSE(d.rects.empty());
  // Everything damaged lies within the last sub-line's band (with the glyphs' reach).
  EXPECT_TRUE(within(d, {bounds(0, 10 + float(last) * lh - 9, 320, lh + 18)}));
  Image shown = before.render({320, 240}, 1, white());
  apply_damage(shown, after, d, 1, white());
  EXPECT_TRUE(shown.qimage() == after.render({320, 240}, 1, white()).qimage());
}

// An edit inside a line repaints from the start of the word it lies in, whatever styles the line's runs
// have, and falls back to the whole sub-line where glyphs before the edit may move (right-to-left text, a
// baseline that moves). Each result equals the next frame drawn whole, at two device scales.
TEST_F(DamageTest, AnEditInALineRepaintsFromTheWordItLiesIn) {
  struct Styled {
    std::string text;
    std::vector<TextRun> runs;  // the last one runs to the text's end
  };
  const auto styled = [](std::string text, std::vector<std::pair<size_t, TextRun>> runs = {}) {
    Styled out{std::move(text), {}};
    size_t at = 0;
    for (auto& [len, run] : runs) {
      run.len = len;
      out.runs.push_back(run);
      at += len;
    }
    TextRun rest;
    rest.len = out.text.size() - at;
    out.runs.push_back(rest);
    return out;
  };
  TextRun link, code, wavy, struck, red, tall;
  link.color = rgb(0x2255cc);
  link.underline = UnderlineStyle{rgb(0x2255cc), 1, false};
  code.background = rgb(0xe8e4dc);
  code.font.family = "monospace";
  wavy.underline = UnderlineStyle{rgb(0xcc2222), 1, true};
  struck.strikethrough = StrikethroughStyle{rgb(0x444444), 1};
  red.color = rgb(0xcc2222);
  tall.font.family = "Droid Sans Fallback";  // its ascent and descent pass the others'
  struct Case {
    const char* name;
    Styled before, after;
    std::optional<float> wrap;
    const char* repainted_from;  // the word the damage starts at; none: anywhere in the line
  };
  const std::vector<Case> cases = {
      {"typed at the end",
       styled("Plain words typed on at the end"),
       styled("Plain words typed on at the endx"),
       {},
       "endx"},
      {"typed inside a word", styled("The quick brown fox jumps"), styled("The quick brownn fox jumps"), {}, "brownn"},
      {"kerning pairs", styled("Tea AVATAR Wave"), styled("Tea AVAVTAR Wave"), {}, "AVAVTAR"},
      {"a word deleted", styled("one two three four"), styled("one two four"), {}, "four"},
      {"a tab before", styled("a\tb cd"), styled("a\tb cde"), {}, "cde"},
      {"in a link",
       styled("See the link text here", {{8, {}}, {9, link}}),
       styled("See the link texts here", {{8, {}}, {10, link}}),
       {},
       "texts"},
      {"in inline code",
       styled("Call run_all now", {{5, {}}, {7, code}}),
       styled("Call run_alls now", {{5, {}}, {8, code}}),
       {},
       "run_alls"},
      {"a wavy underline",
       styled("Misspelt wurd here", {{9, {}}, {4, wavy}}),
       styled("Misspelt wurds here", {{9, {}}, {5, wavy}}),
       {},
       "wurds"},
      {"struck through",
       styled("Done: buy milk", {{6, {}}, {8, struck}}),
       styled("Done: buy milks", {{6, {}}, {9, struck}}),
       {},
       "milks"},
      {"a run recoloured",
       styled("one two three", {{4, {}}, {3, {}}}),
       styled("one two three", {{4, {}}, {3, red}}),
       {},
       "two"},
      {"a word grows past the wrap", styled("Words that fill the line up to its end and on"),
       styled("Words that fillllll the line up to its end and on"), 120, nullptr},
      {"inside right-to-left words",
       styled("abc \u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd def"),
       styled("abc \u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05d5\u05dc\u05dd def"),
       {},
       nullptr},
      {"the baseline moves",
       styled("Plain words then"),
       styled("Plain words then x", {{17, {}}, {1, tall}}),
       {},
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto shape = [&](const Styled& t) {
      return c.wrap ? TextSystem::get().shape_text(t.text, 15, t.runs, *c.wrap)->front()
                    : TextSystem::get().shape_line(t.text, 15, t.runs);
    };
    const ShapedLinePtr before_line = shape(c.before), after_line = shape(c.after);
    const Point origin{10, 10};
    const auto page = [&](const ShapedLinePtr& line) {
      Scene s;
      s.set_viewport(bounds(0, 0, 320, 80));
      s.text(TextCmd{line, origin, 20, true});
      s.text(TextCmd{line, origin, 20});
      return s;
    };
    const Scene before = page(before_line), after = page(after_line);
    const Damage d = diff_scenes(before, after, 1);
    EXPECT_FALSE(d.rects.empty());
    if (c.repainted_from) {
      const size_t word = c.after.text.find(c.repainted_from);
      ASSERT_NE(word, std::string::npos);
      const float from = origin.x + after_line->x_for_index(word) - (15.f / 2 + 1) - 1;
      EXPECT_GT(from, origin.x + 8) << "the word is not at the line's start";
      for (const Bounds& r : d.rects) EXPECT_GE(r.left(), from);
    }
    for (const float scale : {1.f, 2.f}) {
      Image shown = before.render({320, 80}, scale, white());
      apply_damage(shown, after, diff_scenes(before, after, scale), scale, white());
      EXPECT_TRUE(shown.qimage() == after.render({320, 80}, scale, white()).qimage()) << "at scale " << scale;
    }
  }
}

// At a device scale of two the damage is in logical pixels and the result still equals a full frame.
TEST_F(DamageTest, DeviceScale) {
  const Scene before = draw({}), after = draw({.scroll = 7, .caret_y = 120});
  const Damage d = diff_scenes(before, after, 2);
  ASSERT_TRUE(d.scroll);
  Image shown = before.render({320, 240}, 2, white());
  apply_damage(shown, after, d, 2, white());
  EXPECT_TRUE(shown.qimage() == after.render({320, 240}, 2, white()).qimage());
}

}  // namespace
}  // namespace ui
