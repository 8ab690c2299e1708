#include "kit/button.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "kit/theme.h"
#include "ui/div.h"
#include "ui/window.h"

namespace kit {
namespace {

const ButtonColors kColors{ui::rgb(0x202020), ui::rgb(0x40c040), ui::rgb(0x4040c0), ui::rgb(0xc0c0c0),
                           ui::rgb(0xffffff)};

// What the root draws: one button 60 × 30 at (20, 20) on white, and a strip below it for the tooltip.
struct Looks {
  bool disabled = false;
  bool selected = false;
  std::optional<std::string> tooltip;
};

struct Root {
  Looks* setup;
  std::vector<std::string>* clicks;

  ui::AnyElement render(ui::Window&, ui::Context<Root>&) {
    Button button("button", kColors);
    button.label("Go").disabled(setup->disabled).selected(setup->selected);
    if (setup->tooltip) button.tooltip(*setup->tooltip);
    std::vector<std::string>* log = clicks;
    button.on_click([log](const ui::ClickEvent&, ui::Window&) { log->push_back("click"); });
    button.box().absolute().left(20).top(20).w(60).h(30).rounded(6).text_size(14);
    return ui::into_element(ui::div().size_full().bg(ui::white()).child(std::move(button)));
  }
};

bool near(ui::Rgba8 p, ui::Hsla want) {
  const ui::Rgba8 w = ui::to_rgba8(want);
  return std::abs(p.r - w.r) < 16 && std::abs(p.g - w.g) < 16 && std::abs(p.b - w.b) < 16;
}

class ButtonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    init(app);
    ui::WindowOptions o;
    o.size = {200, 120};
    o.show = false;
    window = &ui::Window::open<Root>(app, o, [&](ui::Window&, ui::Context<Root>&) { return Root{&setup, &clicks}; });
    window->draw_if_needed();
  }
  void redraw() {
    window->root<Root>()->update([](Root&, ui::Context<Root>& cx) { cx.notify(); });
    window->draw_if_needed();
  }
  ui::Point inside() const { return {25, 25}; }  // in the box, clear of the label
  void move(ui::Point p) {
    window->dispatch_mouse_move(p);
    window->draw_if_needed();
  }
  void down(ui::Point p) {
    window->dispatch_mouse_down(p);
    window->draw_if_needed();
  }
  void up(ui::Point p) {
    window->dispatch_mouse_up(p);
    window->draw_if_needed();
  }
  ui::Rgba8 corner() const { return window->snapshot().pixel(int(inside().x), int(inside().y)); }

  ui::App app;
  ui::Window* window = nullptr;
  Looks setup;
  std::vector<std::string> clicks;
};

// Off, under the pointer, held down, released: the background follows, and the release clicks.
TEST_F(ButtonTest, HoverAndPressedBackgroundsThenAClick) {
  EXPECT_TRUE(near(corner(), ui::white()));
  move(inside());
  EXPECT_TRUE(near(corner(), kColors.hover));
  down(inside());
  EXPECT_TRUE(window->inspect_id("button")->pressed);
  EXPECT_TRUE(near(corner(), kColors.pressed));
  up(inside());
  EXPECT_EQ(clicks, std::vector<std::string>{"click"});
  EXPECT_TRUE(near(corner(), kColors.hover));
  move({150, 100});
  EXPECT_TRUE(near(corner(), ui::white()));
}

// A press that leaves the button before its release is no click.
TEST_F(ButtonTest, ReleaseElsewhereIsNoClick) {
  move(inside());
  down(inside());
  move({150, 100});
  up({150, 100});
  EXPECT_TRUE(clicks.empty());
}

// A disabled button shows neither background, takes no click and draws its label in the disabled colour.
TEST_F(ButtonTest, DisabledTakesNoClickAndNoHover) {
  setup.disabled = true;
  redraw();
  move(inside());
  EXPECT_TRUE(near(corner(), ui::white()));
  down(inside());
  EXPECT_TRUE(near(corner(), ui::white()));
  up(inside());
  EXPECT_TRUE(clicks.empty());
  const ui::Bounds b = window->inspect_id("button")->bounds;
  int disabled_ink = 0, ink = 0;
  const ui::Image shot = window->snapshot();
  for (int y = int(b.top()); y < int(b.bottom()); ++y)
    for (int x = int(b.left()); x < int(b.right()); ++x) {
      disabled_ink += near(shot.pixel(x, y), kColors.disabled);
      ink += near(shot.pixel(x, y), kColors.text);
    }
  EXPECT_GT(disabled_ink, 10);
  EXPECT_EQ(ink, 0);
}

// The selected choice is drawn pressed in; the pointer over it shows the hover background.
TEST_F(ButtonTest, SelectedIsDrawnPressedIn) {
  setup.selected = true;
  redraw();
  EXPECT_TRUE(near(corner(), kColors.pressed));
  move(inside());
  EXPECT_TRUE(near(corner(), kColors.hover));
}

// The tooltip shows under the button while the pointer rests on it, and goes when it leaves; its text is
// not the button's. The button with its tooltip is left as a picture in the test's folder
// (button-tooltip.png).
TEST_F(ButtonTest, TooltipWhileThePointerRests) {
  setup.tooltip = "Go there";
  redraw();
  EXPECT_FALSE(window->inspect_id("tooltip"));
  EXPECT_EQ(window->inspect_id("button")->text, "Go");
  move(inside());
  const auto tip = window->inspect_id("tooltip");
  ASSERT_TRUE(tip);
  EXPECT_EQ(tip->text, "Go there");
  const ui::Bounds b = window->inspect_id("button")->bounds;
  EXPECT_FLOAT_EQ(tip->bounds.left(), b.left());
  EXPECT_FLOAT_EQ(tip->bounds.top(), b.bottom() + 4);
  EXPECT_LT(tip->bounds.size.height, 30) << "one line, however narrow the button";
  EXPECT_TRUE(near(window->snapshot().pixel(int(tip->bounds.left()) + 2, int(tip->bounds.top()) + 2), kColors.text))
      << "drawn on the ink colour";
  ASSERT_TRUE(window->snapshot().save_png("button-tooltip.png"));
  move({150, 100});
  EXPECT_FALSE(window->inspect_id("tooltip"));
}

// A disabled button still explains itself.
TEST_F(ButtonTest, DisabledButtonStillShowsItsTooltip) {
  setup.tooltip = "Nothing to go back to";
  setup.disabled = true;
  redraw();
  move(inside());
  ASSERT_TRUE(window->inspect_id("tooltip"));
}

// A surface: a panel's background, border and radius; a chip's without a border.
TEST(Surface, PanelAndChip) {
  ui::Div panel = ui::div();
  surface(panel, popup_surface(ui::white(), ui::black(), 9, Elevation::Floating));
  EXPECT_EQ(panel.style().background, ui::white());
  EXPECT_EQ(panel.style().border_color, ui::black());
  EXPECT_EQ(panel.style().border_widths.top, 1);
  EXPECT_EQ(panel.style().radii.top_left, 9);
  EXPECT_FALSE(panel.style().shadows.empty());
  ui::Div chip = ui::div();
  surface(chip, chip_surface(ui::black(), 6));
  EXPECT_EQ(chip.style().border_widths.top, 0);
  EXPECT_TRUE(chip.style().shadows.empty());
  EXPECT_EQ(chip.style().radii.top_left, 6);
}

}  // namespace
}  // namespace kit
