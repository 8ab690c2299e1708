#include "kit/icon.h"

#include <gtest/gtest.h>

#include <string>

#include "base/log_capture.h"
#include "kit/theme.h"
#include "ui/app.h"
#include "ui/div.h"
#include "ui/window.h"

namespace kit {
namespace {

const std::string kChevron = "icons/chevron-down.svg";

bool near(ui::Rgba8 p, ui::Rgba8 want, int tolerance = 3) {
  return std::abs(p.r - want.r) <= tolerance && std::abs(p.g - want.g) <= tolerance &&
         std::abs(p.b - want.b) <= tolerance && std::abs(p.a - want.a) <= tolerance;
}

class IconTest : public ::testing::Test {
 protected:
  ui::App app;
};

// The chevron's stroke runs from (6, 9) to (12, 15) of the 24-unit box: a pixel whose centre lies on it is
// covered whole, in the requested colour, at either pixel density.
TEST_F(IconTest, ChevronStrokeIsInTheRequestedColour) {
  const ui::Hsla teal = ui::rgb(0x127a8c);
  struct Case {
    float scale;
    int x, y;  // a device pixel centred on the stroke
  };
  for (const Case c : {Case{1, 9, 12}, Case{2, 19, 25}}) {
    ui::Image image = render_icon(app, kChevron, 24, teal, c.scale);
    ASSERT_EQ(image.width(), int(24 * c.scale));
    EXPECT_TRUE(near(image.pixel(c.x, c.y), ui::to_rgba8(teal))) << "scale " << c.scale;
    EXPECT_EQ(image.pixel(int(2 * c.scale), int(2 * c.scale)).a, 0) << "no fill";
  }
  // The colour's alpha is the paint's opacity.
  ui::Image faded = render_icon(app, kChevron, 24, teal.with_alpha(0.5f), 1);
  EXPECT_NEAR(faded.pixel(9, 12).a, 128, 3);
}

TEST_F(IconTest, SecondIdenticalRequestHitsTheCache) {
  ui::Image first = render_icon(app, kChevron, 14, ui::black(), 2);
  const IconCacheStats before = icon_cache_stats(app);
  ui::Image second = render_icon(app, kChevron, 14, ui::black(), 2);
  EXPECT_EQ(icon_cache_stats(app).hits, before.hits + 1);
  EXPECT_EQ(icon_cache_stats(app).misses, before.misses);
  EXPECT_EQ(second.key(), first.key()) << "the same pixels";
  // Any other size, colour or density is drawn anew.
  render_icon(app, kChevron, 14, ui::white(), 2);
  render_icon(app, kChevron, 14, ui::black(), 1);
  render_icon(app, kChevron, 15, ui::black(), 2);
  EXPECT_EQ(icon_cache_stats(app).misses, before.misses + 3);
  // The cache is bounded.
  for (int i = 0; i < int(kIconCacheEntries) + 20; ++i)
    render_icon(app, "icons/plus.svg", float(8 + i), ui::black(), 1);
  EXPECT_EQ(icon_cache_stats(app).entries, kIconCacheEntries);
}

TEST_F(IconTest, InlineSvgRenders) {
  const std::string square =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\">"
      "<rect x=\"6\" y=\"6\" width=\"12\" height=\"12\" fill=\"currentColor\"/></svg>";
  ui::Image image = render_icon(app, square, 24, ui::rgb(0xc02942), 1);
  EXPECT_TRUE(near(image.pixel(12, 12), ui::to_rgba8(ui::rgb(0xc02942))));
  EXPECT_EQ(image.pixel(3, 3).a, 0);
}

// Broken SVG text and a missing asset draw nothing and warn once each.
TEST_F(IconTest, BrokenOrMissingSourcesDrawNothingAndWarnOnce) {
  base::log::Capture log("kit::icon");
  const std::string broken = "<svg xmlns=\"http://www.w3.org/2000/svg\"><path d=\"M0 0";
  for (float size : {14.f, 14.f, 20.f}) {
    EXPECT_TRUE(render_icon(app, broken, size, ui::black(), 1).empty());
    EXPECT_TRUE(render_icon(app, "icons/no-such-icon.svg", size, ui::black(), 1).empty());
  }
  EXPECT_EQ(log.count("could not draw the icon"), 2u) << log.text();
  EXPECT_EQ(log.count("\"icons/no-such-icon.svg\": no such asset"), 1u) << log.text();
}

// Every asset the application names is there and draws something.
TEST_F(IconTest, EveryAssetDraws) {
  for (const char* name : {"chevron-left", "chevron-right", "chevron-down", "plus", "search", "ellipsis"}) {
    ui::Image image = render_icon(app, std::string("icons/") + name + ".svg", 24, ui::black(), 1);
    ASSERT_FALSE(image.empty()) << name;
    int inked = 0;
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 24; ++x) inked += image.pixel(x, y).a > 128;
    EXPECT_GT(inked, 8) << name;
  }
}

// In a window: a fixed box, 14 px by default, in the theme's text colour unless told; a broken icon keeps
// its box empty.
struct Row {
  ui::AnyElement render(ui::Window&, ui::Context<Row>&) {
    return ui::into_element(ui::div()
                                .flex_row()
                                .bg(ui::white())
                                .child(icon("<svg"))
                                .child(icon(kChevron, 24))
                                .child(icon(kChevron, 24, ui::rgb(0x2f6fde))));
  }
};

TEST_F(IconTest, IconElementsTakeTheirBoxAndColour) {
  init(app);
  app.update_global<Theme>([](Theme& t, ui::App&) { t.text = ui::rgb(0x10a020); });
  ui::WindowOptions o;
  o.size = {100, 40};
  o.show = false;
  ui::Window& w = ui::Window::open<Row>(app, o, [](ui::Window&, ui::Context<Row>&) { return Row{}; });
  w.draw_if_needed();
  ui::Image shot = w.snapshot();
  EXPECT_TRUE(near(shot.pixel(14 + 9, 12), ui::to_rgba8(ui::rgb(0x10a020)), 6)) << "the theme's text colour";
  EXPECT_TRUE(near(shot.pixel(14 + 24 + 9, 12), ui::to_rgba8(ui::rgb(0x2f6fde)), 6));
  for (int x = 0; x < 14; ++x) EXPECT_TRUE(near(shot.pixel(x, 7), ui::to_rgba8(ui::white()))) << x;
}

}  // namespace
}  // namespace kit
