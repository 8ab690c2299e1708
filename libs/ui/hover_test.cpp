#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ui/div.h"

namespace ui {
namespace {

const Hsla kHover = rgb(0xff0000);

struct Page {
  AnyElement render(Window&, Context<Page>&) {
    return into_element(
        div()
            .id("page")
            .size_full()
            .cursor_text()
            .child(
                div().id("bold").absolute().left(20).top(20).w(40).h(30).hover_bg(kHover).cursor_pointer().child("B"))
            .child(div().id("under").absolute().left(120).top(20).w(40).h(30).hover_bg(kHover).cursor_pointer())
            .child(div()
                       .id("tab")
                       .absolute()
                       .left(20)
                       .top(120)
                       .w(70)
                       .h(30)
                       .flex_row()
                       .text_size(20)
                       .text_color(rgb(0x808080))
                       .hover_text_color(kHover)
                       .child("WW")
                       .child(div().id("inner").text_color(rgb(0x000000)).child("WW")))
            .child(deferred(anchored({100, 10}, 8,
                                     into_element(div().id("menu").occlude().w(100).h(100).bg(white()).child(
                                         div().id("item").h(20).hover_bg(kHover).cursor_pointer().child("Item")))))));
  }
};

class HoverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WindowOptions o;
    o.size = {300, 200};
    o.show = false;
    window = &Window::open<Page>(app, o, [](Window&, Context<Page>&) { return Page{}; });
    window->draw_if_needed();
  }
  void move(float x, float y) {
    window->dispatch_mouse_move(Point{x, y});
    window->draw_if_needed();
  }
  bool hovered(const std::string& id) {
    auto e = window->inspect_id(id);
    EXPECT_TRUE(e.has_value()) << id;
    return e && e->hovered;
  }
  App app;
  Window* window = nullptr;
};

TEST_F(HoverTest, InspectorReportsTheHoveredButtonAndItsBackgroundChanges) {
  EXPECT_FALSE(hovered("bold"));
  EXPECT_NE(window->snapshot().pixel(55, 45), to_rgba8(kHover));
  uint64_t frames = window->frame_count();
  move(30, 30);
  EXPECT_EQ(window->frame_count(), frames + 1) << "a hover change asks for a frame";
  EXPECT_TRUE(hovered("bold"));
  EXPECT_EQ(window->inspect_id("bold")->text, "B");
  EXPECT_EQ(window->snapshot().pixel(55, 45), to_rgba8(kHover));
  move(35, 32);
  EXPECT_EQ(window->frame_count(), frames + 1) << "moving within the button changes nothing";
  move(250, 180);
  EXPECT_EQ(window->frame_count(), frames + 2);
  EXPECT_FALSE(hovered("bold"));
  EXPECT_TRUE(hovered("page"));
}

// A box's hover text colour paints its own text leaves while the pointer is over it; a box inside it with
// a colour of its own keeps that colour.
TEST_F(HoverTest, HoverTextColourRecoloursTheBoxsOwnText) {
  // Pixels drawn in the hover colour (anti-aliased edges count as long as red leads).
  const auto hover_pixels = [&](const char* id) {
    const Bounds b = window->inspect_id(id)->bounds;
    const Image img = window->snapshot();
    int n = 0;
    for (int y = int(b.top()); y < int(b.bottom()); ++y)
      for (int x = int(b.left()); x < int(b.right()); ++x) {
        const auto p = img.pixel(x, y);
        n += p.r > 150 && p.g < 100 && p.b < 100;
      }
    return n;
  };
  EXPECT_EQ(hover_pixels("tab"), 0);
  const uint64_t frames = window->frame_count();
  move(25, 125);
  EXPECT_EQ(window->frame_count(), frames + 1) << "a hover change asks for a frame";
  EXPECT_GT(hover_pixels("tab"), 20);
  EXPECT_EQ(hover_pixels("inner"), 0);
  move(250, 180);
  EXPECT_EQ(hover_pixels("tab"), 0);
}

TEST_F(HoverTest, AnOverlayHidesTheHoverOfWhatLiesUnderIt) {
  move(130, 35);  // over "under", which the menu covers
  EXPECT_FALSE(hovered("under"));
  EXPECT_FALSE(hovered("page"));
  EXPECT_TRUE(hovered("menu"));
  EXPECT_FALSE(hovered("item"));
  move(130, 15);  // the menu's item, inside the overlay
  EXPECT_TRUE(hovered("item"));
  EXPECT_TRUE(hovered("menu")) << "what lies inside an overlay does not hide the overlay";
  move(280, 35);
  EXPECT_FALSE(hovered("menu"));
}

TEST_F(HoverTest, CursorComesFromTheTopmostHitboxThatSetsOne) {
  struct Case {
    Point at;
    CursorStyle want;
  } cases[] = {
      {{250, 180}, CursorStyle::IBeam},        // the text area
      {{30, 30}, CursorStyle::PointingHand},   // a button on it
      {{150, 80}, CursorStyle::Arrow},         // the menu sets none and hides the page
      {{130, 15}, CursorStyle::PointingHand},  // the menu's item
  };
  for (auto c : cases) {
    move(c.at.x, c.at.y);
    EXPECT_EQ(window->cursor(), c.want) << c.at.x << "," << c.at.y;
  }
  window->dispatch_mouse_move(std::nullopt);
  EXPECT_EQ(window->cursor(), CursorStyle::Arrow);
}

// The press mark is kept by id from frame to frame, on the element pressed and its ancestors, and only
// until the button comes up.
TEST_F(HoverTest, PressStateIsKeptByIdAcrossFrames) {
  window->dispatch_mouse_down({30, 30});
  window->draw_if_needed();
  EXPECT_TRUE(window->inspect_id("bold")->pressed);
  EXPECT_TRUE(window->inspect_id("page")->pressed);
  EXPECT_FALSE(window->inspect_id("under")->pressed);
  move(250, 180);  // dragging away keeps the mark
  window->request_frame();
  window->draw_if_needed();
  EXPECT_TRUE(window->inspect_id("bold")->pressed);
  EXPECT_FALSE(window->inspect_id("bold")->hovered);
  window->dispatch_mouse_up({250, 180});
  window->draw_if_needed();
  EXPECT_FALSE(window->inspect_id("bold")->pressed);
}

// Laying out the same rows again in the next frame reuses the shaped text.
TEST_F(HoverTest, ASecondIdenticalFrameHitsTheTextCache) {
  auto before = TextSystem::get().stats();
  window->request_frame();
  window->draw_if_needed();
  auto after = TextSystem::get().stats();
  EXPECT_EQ(after.misses, before.misses);
  EXPECT_GT(after.hits, before.hits);
}

}  // namespace
}  // namespace ui
