/*
 * Sends mouse events to windows and checks which listeners run, in what order and with what click
 * count. The main fixture opens a page whose listeners all write to one log; a test sends a Qt
 * event with a chosen timestamp, the fixture draws what changed, and the test takes the log and
 * compares it. Listeners copy the page's state when it renders, so a changed field needs notify
 * and a draw before it has an effect. Smaller views further down cover id scoping, window moves
 * and maximising.
 */
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/hang_guard.h"
#include "ui/div.h"

namespace ui {
namespace {

using Log = std::vector<std::string>;

const char* phase_name(DispatchPhase p) { return p == DispatchPhase::Capture ? "capture" : "bubble"; }

// A page with a button under an open menu (drawn over everything). Every listener writes to the log.
struct Page {
  Log* log = nullptr;
  // Open from the start, so tests that are not about the menu close it first to keep its entries
  // out of the log.
  bool menu_open = true;
  // Copied into the button's listener at render, so setting it does nothing to listeners that
  // already exist.
  bool stop_at_button = false;

  AnyElement render(Window&, Context<Page>& cx) {
    auto self = cx.weak_entity();
    // Captures the log pointer by value, so the listeners do not depend on this call's locals.
    auto note = [log = log](std::string s) { log->push_back(std::move(s)); };
    Div root = std::move(div().id("root").size_full());
    root.on_any_mouse_event([note](const MouseEvent& e, DispatchPhase p, Window&) {
      // This listener is called in both phases and for other kinds of mouse events too. Only
      // presses are noted, which keeps the expected logs short.
      if (std::holds_alternative<MouseDownEvent>(e)) note(std::string("root ") + phase_name(p));
    });
    root.on_mouse_down(MouseButton::Left, [note](const MouseDownEvent&, Window&) { note("root down"); });
    Div button = std::move(div().id("button").absolute().left(20).top(20).w(60).h(30));
    button.on_mouse_down(MouseButton::Left, [note, stop = stop_at_button](const MouseDownEvent& e, Window& w) {
      note("button down " + std::to_string(e.click_count));
      if (stop) w.stop_propagation();
    });
    button.on_mouse_down(MouseButton::Right, [note](const MouseDownEvent&, Window&) { note("button right down"); });
    // The entry mixes both halves of the click: the modifiers come from the release and the count
    // from the press.
    button.on_click([note](const ClickEvent& c, Window&) {
      note(std::string("button click") + (c.modifiers().alt ? " alt" : "") + " " + std::to_string(c.click_count()));
    });
    button.on_mouse_up_out(MouseButton::Left, [note](const MouseUpEvent&, Window&) { note("button up-out"); });
    button.on_mouse_up(MouseButton::Left, [note](const MouseUpEvent&, Window&) { note("button up"); });
    // A second target beside the button, so a test can press on one element and release on
    // another.
    Div other = std::move(div().id("other").absolute().left(120).top(20).w(60).h(30));
    other.on_click([note](const ClickEvent&, Window&) { note("other click"); });
    root.child(std::move(button)).child(std::move(other));
    if (menu_open) {
      Div menu = std::move(div().id("menu").occlude().w(80).h(40).bg(white()));
      menu.on_mouse_down_out([note, self](const MouseDownEvent&, Window&) {
        note("menu down-out");
        self.update([](Page& p, Context<Page>& c) {
          p.menu_open = false;
          // Changing the field does not redraw the page by itself; notify asks for the frame in
          // which the menu is gone.
          c.notify();
        });
      });
      menu.on_mouse_down(MouseButton::Left, [note](const MouseDownEvent&, Window& w) {
        note("menu down");
        w.stop_propagation();
      });
      // The menu covers 150..230 by 100..140. A press at (160, 110) is therefore on it, and one at
      // (30, 30) is outside it and on the button.
      root.child(deferred(anchored({150, 100}, 0, into_element(std::move(menu)))));
    }
    return into_element(std::move(root));
  }
};

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WindowOptions o;
    o.size = {300, 200};
    o.show = false;
    window = &Window::open<Page>(app, o, [this](Window&, Context<Page>&) { return Page{&log}; });
    // The first event needs a drawn frame, as the elements and their listeners are created by
    // rendering.
    window->draw_if_needed();
  }
  // Casts away const so that a test can set fields directly. That bypasses the entity's own
  // update, so the test has to call notify and draw afterwards.
  Page& page() { return const_cast<Page&>(window->root<Page>()->read()); }
  // Sends a Qt mouse event to the widget at a time in ms.
  void send(QEvent::Type type, Point at, uint64_t ms, Qt::MouseButton button = Qt::LeftButton,
            Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // A release reports no button as still held; the other event types report their own button as
    // down.
    Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, QPointF(at.x, at.y), QPointF(at.x, at.y), button, held, mods);
    // Click counting reads this timestamp, so a test can place presses any time apart without
    // waiting.
    e.setTimestamp(ms);
    QCoreApplication::sendEvent(window->qt_content(), &e);
    // Draws here so that the next event meets the current elements, for example after this one
    // closed the menu.
    window->draw_if_needed();
  }
  void click(Point at, uint64_t ms, Qt::MouseButton button = Qt::LeftButton) {
    send(QEvent::MouseButtonPress, at, ms, button);
    send(QEvent::MouseButtonRelease, at, ms + 20, button);
  }
  // Leaves the log empty, so each check sees only what came after the previous one.
  Log take() { return std::exchange(log, {}); }

  App app;
  Window* window = nullptr;
  Log log;
};

// Capture runs in paint order (the root first), bubble topmost first; a press outside the open menu
// closes it through down-out, and the press still reaches the button under the pointer.
TEST_F(InputTest, CaptureThenBubbleTopmostFirstAndDownOutLetsThePressThrough) {
  click({30, 30}, 1000);
  // The down-out entry comes before the bubble entries. On one element, "root down" precedes "root
  // bubble" and "button up" precedes "button click", although the later entry's listener was added
  // first in both pairs.
  EXPECT_EQ(take(), (Log{"root capture", "menu down-out", "button down 1", "root down", "root bubble", "button up",
                         "button click 1"}));
  EXPECT_FALSE(page().menu_open);
  EXPECT_FALSE(window->inspect_id("menu").has_value());
}

TEST_F(InputTest, StopPropagationEndsBothPhases) {
  // On the menu: its own handler stops the press, so nothing under it sees the bubble.
  send(QEvent::MouseButtonPress, {160, 110}, 1000);
  EXPECT_EQ(take(), (Log{"root capture", "menu down"}));
  send(QEvent::MouseButtonRelease, {160, 110}, 1020);
  page().stop_at_button = true;
  page().menu_open = false;
  window->root<Page>()->notify();
  window->draw_if_needed();
  // Drops what the release on the menu logged, so only the next press is compared.
  take();
  send(QEvent::MouseButtonPress, {30, 30}, 2000);
  // The button's listener stops the bubble before the root's turn, so neither "root down" nor
  // "root bubble" follows.
  EXPECT_EQ(take(), (Log{"root capture", "button down 1"}));
}

// A click needs the press and the release on one element; its modifiers are the release's.
TEST_F(InputTest, ClickOnlyForOneElementAndAltOnlyAtRelease) {
  page().menu_open = false;
  window->root<Page>()->notify();
  window->draw_if_needed();
  send(QEvent::MouseButtonPress, {30, 30}, 1000);
  // (130, 30) is on the other element, which covers 120..180 by 20..50, so neither of the two gets
  // both halves of a click.
  send(QEvent::MouseButtonRelease, {130, 30}, 1020);
  Log got = take();
  EXPECT_EQ(std::count(got.begin(), got.end(), "button click 1"), 0);
  EXPECT_EQ(std::count(got.begin(), got.end(), "other click"), 0);
  EXPECT_EQ(std::count(got.begin(), got.end(), "button up-out"), 1);

  send(QEvent::MouseButtonPress, {30, 30}, 3000);
  send(QEvent::MouseButtonRelease, {30, 30}, 3020, Qt::LeftButton, Qt::AltModifier);
  got = take();
  EXPECT_EQ(got.back(), "button click alt 1");
}

// Presses of one button close in time and place count up; a late, far or other-button press starts again.
TEST_F(InputTest, ClickCountsFromEventTimestamps) {
  page().menu_open = false;
  window->root<Page>()->notify();
  window->draw_if_needed();
  const uint64_t interval = uint64_t(QGuiApplication::styleHints()->mouseDoubleClickInterval());
  // The interval is a platform setting. The presses meant to count up are 100 ms apart and must
  // fall well inside it.
  ASSERT_GT(interval, 200u);
  // Plays each press as a full click and returns one number for it: the logged count for the left
  // button, or -1 for the right, whose listener logs no count. The runs start 10 seconds apart so
  // that each begins at 1.
  auto counts = [&](const std::vector<std::pair<uint64_t, std::pair<Point, Qt::MouseButton>>>& presses) {
    std::vector<int> out;
    for (const auto& [ms, where] : presses) {
      take();
      click(where.first, ms, where.second);
      for (const auto& entry : take()) {
        // "button down " is 12 characters long, so the count starts at index 12.
        if (entry.rfind("button down ", 0) == 0) out.push_back(std::stoi(entry.substr(12)));
        if (entry == "button right down") out.push_back(-1);
      }
    }
    return out;
  };
  // All three points are on the button, so only the distance between presses can restart the
  // count. `near` is 2 and 1 pixels from `at`, `far` is 40 and 15.
  const Point at{30, 30}, near{32, 31}, far{70, 45};
  EXPECT_EQ(counts({{10000, {at, Qt::LeftButton}}, {10100, {at, Qt::LeftButton}}, {10200, {near, Qt::LeftButton}}}),
            (std::vector<int>{1, 2, 3}));
  // The third press comes interval + 50 ms after the second, just too late; the gap is measured
  // from the previous press.
  EXPECT_EQ(counts({{20000, {at, Qt::LeftButton}},
                    {20100, {at, Qt::LeftButton}},
                    {20100 + interval + 50, {at, Qt::LeftButton}}}),
            (std::vector<int>{1, 2, 1}))
      << "late";
  EXPECT_EQ(counts({{30000, {at, Qt::LeftButton}}, {30100, {at, Qt::LeftButton}}, {30200, {far, Qt::LeftButton}}}),
            (std::vector<int>{1, 2, 1}))
      << "far";
  EXPECT_EQ(counts({{40000, {at, Qt::LeftButton}}, {40100, {at, Qt::LeftButton}}, {40200, {at, Qt::RightButton}}}),
            (std::vector<int>{1, 2, -1}))
      << "other button";
  // The count after the right press starts again for the left one.
  EXPECT_EQ(counts({{40300, {at, Qt::LeftButton}}}), (std::vector<int>{1}));
}

TEST_F(InputTest, AReleaseOutsideTheWindowReachesUpOutOnly) {
  page().menu_open = false;
  window->root<Page>()->notify();
  window->draw_if_needed();
  send(QEvent::MouseButtonPress, {30, 30}, 1000);
  take();
  // The point is off the 300 by 200 window on both axes, so no element lies under it and neither
  // up nor click may be logged.
  send(QEvent::MouseButtonRelease, {-40, 500}, 1100);
  EXPECT_EQ(take(), (Log{"button up-out"}));
}

// Two elements with one id under differently named ancestors keep their own press marks.
struct Twins {
  AnyElement render(Window&, Context<Twins>&) {
    return into_element(div()
                            .size_full()
                            .flex_row()
                            .child(div().id("header").w(100).h(50).child(div().id("section").size_full().child("H")))
                            .child(div().id("sidebar").w(100).h(50).child(div().id("section").size_full().child("S"))));
  }
};

TEST(ElementIds, AreScopedByTheirAncestorsIds) {
  App app;
  WindowOptions o;
  o.size = {200, 50};
  o.show = false;
  Window& w = Window::open<Twins>(app, o, [](Window&, Context<Twins>&) { return Twins{}; });
  w.draw_if_needed();
  // The header takes x from 0 to 100 and the sidebar from 100 to 200, so this presses the second
  // `section`.
  w.dispatch_mouse_down({150, 20});
  w.draw_if_needed();
  EXPECT_TRUE(w.is_pressed("sidebar/section"));
  EXPECT_FALSE(w.is_pressed("header/section"));
  EXPECT_TRUE(w.inspect_id("sidebar/section")->pressed);
  EXPECT_FALSE(w.inspect_id("header/section")->pressed);
  EXPECT_EQ(w.inspect_id("header/section")->text, "H");
  EXPECT_EQ(w.inspect_id("section")->path, "header/section") << "a bare id finds the first in paint order";
  w.dispatch_mouse_up({150, 20});
  EXPECT_FALSE(w.is_pressed("sidebar/section"));
}

// A title bar that starts a window move at its press: the window manager is asked only once the pointer
// moved the drag distance with the button still down.
struct TitleBar {
  AnyElement render(Window&, Context<TitleBar>&) {
    // The bar covers only the top 30 pixels: a press at y = 10 starts a move and one at y = 60
    // does not.
    return into_element(div().size_full().child(div().id("bar").w_full().h(30).on_mouse_down(
        MouseButton::Left, [](const MouseDownEvent&, Window& w) { w.start_window_move(); })));
  }
};

TEST(WindowMove, StartsOnlyPastTheDragDistance) {
  App app;
  WindowOptions o;
  o.size = {200, 100};
  o.show = false;
  Window& w = Window::open<TitleBar>(app, o, [](Window&, Context<TitleBar>&) { return TitleBar{}; });
  w.draw_if_needed();
  // A platform setting, so the test moves relative to it: d - 1 pixels are one too few and d are
  // enough.
  const float d = float(QGuiApplication::styleHints()->startDragDistance());
  // Reports the left button as held even after a release, so the checks below rest on the window
  // forgetting its pending move and not on the event.
  auto move = [&](float x) { w.dispatch_mouse_event(MouseMoveEvent{{x, 10}, MouseButton::Left, {}}); };
  w.dispatch_mouse_down({10, 10});
  move(10 + d - 1);
  EXPECT_EQ(w.system_moves(), 0u);
  move(10 + d);
  EXPECT_EQ(w.system_moves(), 1u);
  move(10 + 3 * d);
  EXPECT_EQ(w.system_moves(), 1u) << "one move per press";
  w.dispatch_mouse_up({10 + 3 * d, 10});
  // A press released before the distance never moves the window.
  w.dispatch_mouse_down({10, 10});
  w.dispatch_mouse_up({11, 10});
  move(10 + 2 * d);
  EXPECT_EQ(w.system_moves(), 1u);
  // A press outside the bar does not start one.
  w.dispatch_mouse_down({10, 60});
  // The pointer passes over the bar at y = 10, which is not enough without a press there.
  move(10 + 2 * d);
  EXPECT_EQ(w.system_moves(), 1u);
}

TEST(WindowMove, TitleBarDoubleClickTogglesMaximised) {
  App app;
  WindowOptions o;
  o.size = {200, 100};
  Window& w = Window::open<TitleBar>(app, o, [](Window&, Context<TitleBar>&) { return TitleBar{}; });
  // Waits for the window to settle before its state is read or changed. If that does not happen
  // within the guard time, the test fails here instead of hanging.
  ASSERT_TRUE(app.run_until([&] { return w.settled(); }, base::kHangGuardMs));
  ASSERT_FALSE(w.qt_content()->window()->isMaximized());
  w.title_bar_double_click();
  EXPECT_TRUE(w.qt_content()->window()->isMaximized());
  w.title_bar_double_click();
  EXPECT_FALSE(w.qt_content()->window()->isMaximized());
  w.show_character_palette();  // nothing on Linux
}

}  // namespace
}  // namespace ui
