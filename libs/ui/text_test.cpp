#include "ui/text.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/unicode.h"
#include "ui/app.h"
#include "ui/canvas.h"
#include "ui/window.h"

namespace ui {
namespace {

const char* kMono = "DejaVu Sans Mono";
const char* kSans = "DejaVu Sans";

std::vector<TextRun> one_run(uint64_t len, const char* family = kSans) {
  TextRun r;
  r.len = len;
  r.font.family = family;
  return {r};
}

class TextTest : public ::testing::Test {
 protected:
  ShapedLinePtr line(std::string_view text, const char* family = kSans, float size = 16) {
    return ts().shape_line(text, size, one_run(text.size(), family));
  }
  std::vector<ShapedLinePtr> wrapped(std::string_view text, float width, const char* family = kSans) {
    auto r = ts().shape_text(text, 16, one_run(text.size(), family), width);
    EXPECT_TRUE(r.has_value());
    return r ? *r : std::vector<ShapedLinePtr>{};
  }
  TextSystem& ts() { return TextSystem::get(); }
  App app;
};

// Every grapheme boundary maps to a point and back, unwrapped and wrapped, for scripts whose characters
// take one to four bytes and one or two UTF-16 units.
TEST_F(TextTest, ClosestIndexOfThePositionOfEachBoundaryIsThatBoundary) {
  const std::string texts[] = {
      "plain ASCII text here",
      "cafe\xCC\x81 de\xCC\x81ja\xCC\x80 vu",                                // combining accents
      "\xE6\xBC\xA2\xE5\xAD\x97\xE3\x81\xA8\xE3\x81\x8B\xE3\x81\xAA mixed",  // CJK
      "ok \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD then \xF0\x9F\x8E\x89 done",      // astral emoji with a modifier
  };
  for (const std::string& text : texts) {
    for (float wrap : {0.f, 60.f}) {
      ShapedLinePtr l = wrap > 0 ? wrapped(text, wrap)[0] : line(text);
      for (uint64_t i : base::unicode::grapheme_boundaries(text)) {
        auto p = l->position_for_index(i, 20);
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(l->closest_index_for_position({p->x, p->y + 10}, 20), i) << text << " wrap " << wrap << " at " << i;
      }
    }
  }
}

TEST_F(TextTest, FarLeftAndRightGiveTheSubLineEdges) {
  std::string text = "aaaa bbbb cccc";
  float w = line("aaaa bbbb", kMono)->width();
  auto l = wrapped(text, w + 0.5f, kMono)[0];
  ASSERT_EQ(l->wrap_boundaries(), std::vector<uint64_t>{10});
  struct Case {
    float x, y;
    uint64_t want;
  } cases[] = {{-1e6f, 5, 0}, {1e6f, 5, 9}, {-1e6f, 25, 10}, {1e6f, 25, 14}, {1e6f, 500, 14}, {-5, -100, 0}};
  for (auto c : cases) EXPECT_EQ(l->closest_index_for_position({c.x, c.y}, 20), c.want) << c.x << "," << c.y;
}

// Several spaces where a line wraps: each offset between them keeps its own position on the sub-line
// that ends there, and far right on that sub-line gives the offset before the space it broke at.
TEST_F(TextTest, OffsetsAmongSpacesAtASoftWrapRoundTrip) {
  struct Case {
    std::string text;
    std::string fits;  // the widest text that must fit on the first sub-line
    uint64_t boundary, far_right;
  } cases[] = {
      {"aaaa bbbb", "aaaa bb", 5, 4},
      {"aaaa  bbbb", "aaaa  bb", 6, 5},
      {"aaaa    bbbb", "aaaa    bb", 8, 7},
  };
  for (const auto& c : cases) {
    auto l = wrapped(c.text, line(c.fits, kMono)->width() + 0.5f, kMono)[0];
    ASSERT_EQ(l->wrap_boundaries(), std::vector<uint64_t>{c.boundary}) << c.text;
    for (uint64_t i = 0; i <= c.text.size(); ++i) {
      auto p = l->position_for_index(i, 20);
      ASSERT_TRUE(p.has_value());
      EXPECT_EQ(l->closest_index_for_position({p->x, p->y + 10}, 20), i) << c.text << " at " << i;
    }
    EXPECT_EQ(l->closest_index_for_position({1e6f, 10}, 20), c.far_right) << c.text;
  }
}

// Wrap widths come from measured words, so the expectations hold for any font metrics.
TEST_F(TextTest, WrapBoundariesFollowTheWidth) {
  std::string text = "aaaa bbbb cccc dddd";
  struct Case {
    std::string fits;  // the widest text that must fit on a sub-line
    std::vector<uint64_t> want;
  } cases[] = {
      {"aaaa bbbb cccc dddd", {}},
      {"aaaa bbbb cccc", {15}},
      {"aaaa bbbb", {10}},
      {"aaaa", {5, 10, 15}},
  };
  for (const auto& c : cases) {
    float width = line(c.fits, kMono)->width() + 0.5f;
    auto l = wrapped(text, width, kMono)[0];
    EXPECT_EQ(l->wrap_boundaries(), c.want) << c.fits;
    EXPECT_LE(l->width(), width);
  }
  // A word longer than the width breaks anywhere.
  auto l = wrapped("abcdefgh", line("abcd", kMono)->width() + 0.5f, kMono)[0];
  EXPECT_EQ(l->wrap_boundaries(), std::vector<uint64_t>{4});
}

TEST_F(TextTest, AnIndexAtASoftWrapLandsOnTheNextSubLine) {
  std::string text = "aaaa bbbb cccc";
  auto l = wrapped(text, line("aaaa bbbb", kMono)->width() + 0.5f, kMono)[0];
  ASSERT_EQ(l->wrap_boundaries(), std::vector<uint64_t>{10});
  EXPECT_EQ(l->sub_line_of(9), 0u);
  EXPECT_EQ(l->sub_line_of(10), 1u);
  auto p = l->position_for_index(10, 24);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->y, 24);
  EXPECT_EQ(p->x, 0);
  EXPECT_FALSE(l->position_for_index(15, 24).has_value());
}

TEST_F(TextTest, ShapeTextSplitsAtNewlinesAndKeepsEmptyLines) {
  std::string text = "one\n\nthree";
  auto lines = ts().shape_text(text, 14, one_run(text.size()), std::nullopt);
  ASSERT_TRUE(lines);
  ASSERT_EQ(lines->size(), 3u);
  EXPECT_EQ((*lines)[0]->text(), "one");
  EXPECT_EQ((*lines)[1]->text(), "");
  EXPECT_EQ((*lines)[2]->text(), "three");
}

// Run lengths that do not add up to the text, or that end inside a character, must never crash.
TEST_F(TextTest, BadRunTotalsAreSurvived) {
  std::string text = "h\xC3\xA9llo \xF0\x9F\x8E\x89 w\xFForld";  // with one invalid byte
  std::vector<std::vector<uint64_t>> lengths = {{}, {1}, {2, 1}, {3, 2, 500}, {0, 0, 4}, {1000000}, {7, 1, 1, 1}};
  for (const auto& lens : lengths) {
    std::vector<TextRun> runs;
    for (uint64_t n : lens) runs.push_back(one_run(n)[0]);
    auto l = ts().shape_line(text, 15, runs);
    EXPECT_EQ(l->len(), text.size());
    EXPECT_GT(l->width(), 0);
    float last = -1;
    for (uint64_t i = 0; i <= text.size(); ++i) {
      float x = l->x_for_index(i);
      EXPECT_GE(x, last - 0.01f) << "x must not go back at " << i;
      last = x;
    }
    auto wrapped_lines = ts().shape_text(text + "\n" + text, 15, runs, 30.f);
    ASSERT_TRUE(wrapped_lines);
    EXPECT_EQ(wrapped_lines->size(), 2u);
  }
}

TEST_F(TextTest, Utf8AndUtf16Maps) {
  std::string text = "a\xF0\x9F\x98\x80\xC3\xA9";  // a, U+1F600, é
  auto l = line(text);
  EXPECT_EQ(l->utf16_len(), 4u);
  struct Case {
    uint64_t u8, u16;
  } to16[] = {{0, 0}, {1, 1}, {3, 1}, {5, 3}, {7, 4}, {99, 4}};
  for (auto c : to16) EXPECT_EQ(l->utf16_for_utf8(c.u8), c.u16) << c.u8;
  struct Back {
    uint64_t u16, u8;
  } to8[] = {{0, 0}, {1, 1}, {2, 5}, {3, 5}, {4, 7}, {99, 7}};
  for (auto c : to8) EXPECT_EQ(l->utf8_for_utf16(c.u16), c.u8) << c.u16;
}

TEST_F(TextTest, FamiliesFallBackToTheSystemFont) {
  EXPECT_EQ(ts().resolve_family(".SystemUIFont"), TextSystem::ui_family());
  EXPECT_EQ(ts().resolve_family("No Such Family 1234"), TextSystem::ui_family());
  EXPECT_EQ(ts().resolve_family(""), TextSystem::ui_family());
  EXPECT_EQ(ts().resolve_family(kMono), kMono);
  // Fractional sizes scale widths.
  float w13 = line("mmmm", kSans, 13)->width(), w135 = line("mmmm", kSans, 13.5f)->width();
  float w14 = line("mmmm", kSans, 14)->width();
  EXPECT_LT(w13, w135);
  EXPECT_LT(w135, w14);
}

TEST_F(TextTest, LayoutsAreCachedForTwoFrames) {
  auto a = line("cached row");
  auto before = ts().stats();
  auto b = line("cached row");
  EXPECT_EQ(a, b);
  EXPECT_EQ(ts().stats().hits, before.hits + 1);
  ts().finish_frame();
  EXPECT_EQ(line("cached row"), a) << "kept from the frame before";
  ts().finish_frame();
  ts().finish_frame();
  before = ts().stats();
  line("cached row");
  EXPECT_EQ(ts().stats().misses, before.misses + 1) << "dropped after two frames unused";
  line("cached row", kSans, 17);
  EXPECT_EQ(ts().stats().misses, before.misses + 2) << "the size is part of the key";
}

// A run that differs from a cached one in any way that shows gets its own layout, as shaping it afresh
// would give.
TEST_F(TextTest, RunsThatDifferOnlyInStyleAreNotServedFromEachOthersCacheEntry) {
  TextRun base = one_run(4)[0];
  base.font.weight = 500;
  struct Case {
    std::string name;
    std::function<void(TextRun&)> change;
  } cases[] = {
      {"weight 500 to 550", [](TextRun& r) { r.font.weight = 550; }},
      {"weight 500 to 599", [](TextRun& r) { r.font.weight = 599; }},
      {"italic", [](TextRun& r) { r.font.italic = true; }},
      {"family", [](TextRun& r) { r.font.family = kMono; }},
      {"colour", [](TextRun& r) { r.color = rgb(0xff0000); }},
  };
  for (const auto& c : cases) {
    TextSystem cached;
    TextRun changed = base;
    c.change(changed);
    auto first = cached.shape_line("MMMM", 20, {base});
    auto second = cached.shape_line("MMMM", 20, {changed});
    EXPECT_NE(first, second) << c.name;
    EXPECT_EQ(second->width(), TextSystem().shape_line("MMMM", 20, {changed})->width()) << c.name;
  }
}

// A sub-line's key changes with the style of any run on it, and only that sub-line's: the damage of a frame
// repaints the sub-lines whose keys changed.
TEST_F(TextTest, SubLineKeysFollowTheRunsOnEachSubLine) {
  std::string text;
  for (int i = 0; i < 12; ++i) text += "some words to wrap ";
  // Runs of five bytes, so several fall on each sub-line; the one restyled below lies inside one.
  const auto runs_with = [&](size_t restyled, Hsla color) {
    std::vector<TextRun> runs;
    for (uint64_t at = 0; at < text.size(); at += 5) {
      TextRun r = one_run(std::min<uint64_t>(5, text.size() - at)).front();
      if (runs.size() == restyled) r.color = color;
      runs.push_back(r);
    }
    return runs;
  };
  const auto shaped = [&](size_t restyled, Hsla color) {
    auto lines = ts().shape_text(text, 16, runs_with(restyled, color), 160.f);
    EXPECT_TRUE(lines && lines->size() == 1);
    return lines->front();
  };
  const ShapedLinePtr plain = shaped(0, black());
  ASSERT_GE(plain->sub_line_count(), 5u);
  for (size_t restyled : {0u, 9u, 20u, 45u}) {
    const ShapedLinePtr red = shaped(restyled, rgb(0xff0000));
    ASSERT_EQ(red->wrap_boundaries(), plain->wrap_boundaries());
    const size_t on = red->sub_line_of(restyled * 5 + 2);
    for (size_t k = 0; k < plain->sub_line_count(); ++k) {
      if (k == on) EXPECT_NE(red->sub_line_key(k), plain->sub_line_key(k)) << "run " << restyled << ", sub-line " << k;
      else EXPECT_EQ(red->sub_line_key(k), plain->sub_line_key(k)) << "run " << restyled << ", sub-line " << k;
    }
  }
}

// Underlines are drawn by us in the run's colour, under that run only.
TEST_F(TextTest, UnderlinePixelsInTheRunColourOverTheRunOnly) {
  std::string text = "plain under";
  TextRun plain = one_run(6)[0];
  TextRun under = one_run(5)[0];
  under.underline = UnderlineStyle{rgb(0xff0000), 2, false};
  auto l = ts().shape_line(text, 20, {plain, under});
  float x0 = 10 + l->x_for_index(6), x1 = 10 + l->x_for_index(11);

  Scene scene;
  scene.text(TextCmd{l, {10, 10}, 30, false});
  Image img = scene.render({200, 50});
  int red_min = 1000, red_max = -1;
  for (int y = 0; y < img.height(); ++y) {
    for (int x = 0; x < img.width(); ++x) {
      Rgba8 p = img.pixel(x, y);
      if (p.a > 200 && p.r > 200 && p.g < 60 && p.b < 60) {
        red_min = std::min(red_min, x);
        red_max = std::max(red_max, x);
      }
    }
  }
  ASSERT_GE(red_max, 0) << "no underline drawn";
  EXPECT_GE(red_min, int(x0) - 1);
  EXPECT_LE(red_max, int(x1) + 1);
  EXPECT_LE(red_min, int(x0) + 1);
  EXPECT_GE(red_max, int(x1) - 2);
}

TEST_F(TextTest, BackgroundsAndGlyphsPaintInSeparatePasses) {
  TextRun r = one_run(4)[0];
  r.background = rgb(0x00ff00);
  r.color = rgb(0x0000ff);
  auto l = ts().shape_line("MMMM", 20, {r});
  Scene backgrounds, glyphs;
  backgrounds.text(TextCmd{l, {0, 0}, 30, true});
  glyphs.text(TextCmd{l, {0, 0}, 30, false});
  Image bg = backgrounds.render({100, 40}), fg = glyphs.render({100, 40});
  EXPECT_EQ(bg.pixel(2, 1), to_rgba8(rgb(0x00ff00)));  // the whole line box, top row included
  EXPECT_EQ(fg.pixel(2, 1).a, 0);
  bool blue = false;
  for (int y = 0; y < 30 && !blue; ++y)
    for (int x = 0; x < int(l->width()); ++x) blue |= fg.pixel(x, y) == to_rgba8(rgb(0x0000ff));
  EXPECT_TRUE(blue);
}

// A tab advances to the next stop four spaces of the font apart, as code blocks indent with it, rather
// than drawing about one space wide.
TEST_F(TextTest, TabsStopEveryFourSpacesOfTheFont) {
  struct Case {
    const char* tabbed;
    const char* spaced;
    const char* family;
  };
  for (const Case& c : {Case{"\tx", "    x", kMono}, Case{"\t\tx", "        x", kMono}, Case{"ab\tx", "    x", kMono},
                        Case{"\tx", "    x", kSans}}) {
    auto tabbed = line(c.tabbed, c.family), spaced = line(c.spaced, c.family);
    float want = spaced->x_for_index(std::string_view(c.spaced).size() - 1);
    EXPECT_NEAR(tabbed->x_for_index(std::string_view(c.tabbed).size() - 1), want, 0.5f)
        << c.tabbed << " in " << c.family;
  }
}

// A window that shows one text and can be told to show another.
struct Shows {
  std::string text;
  AnyElement render(Window&, Context<Shows>&) {
    return canvas([this](Bounds b, Window& w) {
      paint_line(w, TextSystem::get().shape_line(text, 14, one_run(text.size())), b.origin, 20);
    });
  }
};

// Each window keeps its own two generations of layouts: another window ending its frames does not age
// them, so a window that draws again finds what it laid out last time.
TEST_F(TextTest, EachWindowKeepsItsOwnCacheGenerations) {
  WindowOptions o;
  o.size = {200, 60};
  o.show = false;
  Window& a = Window::open<Shows>(app, o, [](Window&, Context<Shows>&) { return Shows{"alpha window text"}; });
  Window& b = Window::open<Shows>(app, o, [](Window&, Context<Shows>&) { return Shows{"beta window text"}; });
  a.draw_if_needed();
  b.draw_if_needed();
  for (int round = 0; round < 3; ++round) {
    for (Window* w : {&b, &a}) {
      auto misses = ts().stats().misses;
      w->request_frame();
      w->draw_if_needed();
      EXPECT_EQ(ts().stats().misses, misses) << "round " << round << ", window " << w->title();
    }
  }
  // A layout another window made is found too.
  auto misses = ts().stats().misses;
  b.root<Shows>()->update([](Shows& s, Context<Shows>& cx) {
    s.text = "alpha window text";
    cx.notify();
  });
  b.draw_if_needed();
  EXPECT_EQ(ts().stats().misses, misses);
  a.close();
  b.close();
}

}  // namespace
}  // namespace ui
