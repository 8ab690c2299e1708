#include "ui/window.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include <QEvent>
#include <QImage>
#include <QObject>
#include <QWidget>

#include "base/hang_guard.h"
#include "ui/canvas.h"
#include "ui/div.h"
#include "ui/view.h"

namespace ui {
namespace {

// A root view that paints a coloured box and counts its renders; it can ask for more frames while
// it is being drawn.
struct Board {
  int renders = 0;
  int ask_during_paint = 0;  // requests the next paint makes from inside the frame
  Hsla color = rgb(0x3366cc);
  std::vector<std::string>* released = nullptr;

  AnyElement render(Window& window, Context<Board>&) {
    ++renders;
    return canvas([this, &window](Bounds b, Window& w) {
      EXPECT_TRUE(w.in_frame());
      w.paint_quad(fill(bounds(b.left() + 10, b.top() + 10, 50, 30), color));
      for (; ask_during_paint > 0; --ask_during_paint) window.request_frame();
    });
  }
};

class WindowTest : public ::testing::Test {
 protected:
  Window& open(Size size = {200, 120}) {
    WindowOptions o;
    o.size = size;
    o.title = "Board";
    o.show = false;  // no expose events: every frame here is one the pipeline asked for
    return Window::open<Board>(app, o, [](Window&, Context<Board>&) { return Board{}; });
  }
  // Lets queued frame requests run, until no window waits for a frame.
  void settle() {
    ASSERT_TRUE(app.run_until(
        [&] {
          for (Window* w : app.windows())
            if (!w->settled()) return false;
          return true;
        },
        base::kHangGuardMs));
  }

  App app;
};

TEST_F(WindowTest, ManyNotifiesInOneTurnGiveOneFrame) {
  Window& w = open();
  settle();
  uint64_t before = w.frame_count();
  ASSERT_GE(before, 1u);
  Entity<Board> board = *w.root<Board>();
  for (int i = 0; i < 25; ++i) board.notify();
  board.update([](Board&, Context<Board>& cx) {
    cx.notify();
    cx.notify();
  });
  settle();
  EXPECT_EQ(w.frame_count(), before + 1);
  EXPECT_EQ(board.read().renders, int(before + 1));
}

TEST_F(WindowTest, ARequestDuringAFrameGivesExactlyOneMoreFrame) {
  Window& w = open();
  settle();
  Entity<Board> board = *w.root<Board>();
  uint64_t before = w.frame_count();
  board.update([](Board& b, Context<Board>& cx) {
    b.ask_during_paint = 1;
    cx.notify();
  });
  settle();
  EXPECT_EQ(w.frame_count(), before + 2);

  // Several requests during one frame still give a single extra frame.
  before = w.frame_count();
  board.update([](Board& b, Context<Board>& cx) {
    b.ask_during_paint = 3;
    cx.notify();
  });
  settle();
  EXPECT_EQ(w.frame_count(), before + 2);
}

TEST_F(WindowTest, NotifyOfAnEntityTheWindowDidNotRenderAsksForNothing) {
  Window& w = open();
  settle();
  uint64_t before = w.frame_count();
  Entity<Board> other = app.make_value(Board{});
  other.notify();
  settle();
  EXPECT_EQ(w.frame_count(), before);
  app.refresh_windows();
  settle();
  EXPECT_EQ(w.frame_count(), before + 1);
}

TEST_F(WindowTest, FramePaintsTheRootViewIntoTheScene) {
  Window& w = open({120, 80});
  settle();
  Image img = w.snapshot();
  EXPECT_EQ(img.pixel(30, 20), to_rgba8(rgb(0x3366cc)));
  EXPECT_EQ(img.pixel(5, 5), to_rgba8(white()));
}

TEST_F(WindowTest, WindowsAreListedInOpeningOrderAndCloseReleasesTheRootView) {
  std::vector<std::string> released;
  Window& a = open();
  WindowOptions hidden;
  hidden.show = false;
  Window& b = Window::open<Board>(app, hidden, [&](Window&, Context<Board>& cx) {
    cx.on_release([&](Board&, App&) { released.push_back("b"); }).detach();
    return Board{};
  });
  Window& c = open();
  EXPECT_EQ(app.windows(), (std::vector<Window*>{&a, &b, &c}));
  int closed = 0;
  Subscription sub = app.on_window_closed([&](App&) { ++closed; });
  b.close();
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(released, std::vector<std::string>{"b"});
  EXPECT_EQ(app.windows(), (std::vector<Window*>{&a, &c}));
  b.close();
  EXPECT_EQ(released.size(), 1u);
  settle();
}

TEST_F(WindowTest, TitleChangesOnlyWhenDifferent) {
  Window& w = open();
  EXPECT_EQ(w.title(), "Board");
  w.set_title("Notes");
  EXPECT_EQ(w.title(), "Notes");
  w.set_title("Notes");
  EXPECT_EQ(w.title(), "Notes");
}

// A window is settled once no frame is asked for and, when it is shown, its last frame was painted: what
// tests wait for instead of a time.
TEST_F(WindowTest, SettledOnceTheLastFrameIsDrawnAndPainted) {
  Window& hidden = open();
  settle();
  EXPECT_TRUE(hidden.settled());
  hidden.request_frame();
  EXPECT_FALSE(hidden.settled()) << "a frame is asked for";
  const uint64_t before = hidden.frame_count();
  settle();
  EXPECT_EQ(hidden.frame_count(), before + 1);

  WindowOptions o;
  o.size = {200, 120};
  o.title = "Shown";
  Window& shown = Window::open<Board>(app, o, [](Window&, Context<Board>&) { return Board{}; });
  settle();
  shown.request_frame();
  shown.draw_if_needed();
  EXPECT_FALSE(shown.settled()) << "drawn, not painted yet";
  settle();
  EXPECT_TRUE(shown.settled());
  shown.close();
  EXPECT_TRUE(shown.settled()) << "a closed window draws nothing more";
}

TEST_F(WindowTest, AnimationFramesComeBackToBackWhenAsked) {
  Window& w = open();
  settle();
  w.set_back_to_back(true);
  uint64_t before = w.frame_count();
  w.request_animation_frame();
  w.draw_if_needed();
  EXPECT_EQ(w.frame_count(), before + 1);
  w.set_back_to_back(false);
  w.request_animation_frame();
  EXPECT_TRUE(app.run_until([&] { return w.frame_count() == before + 2; }, base::kHangGuardMs));
}

// A root view that asks for `left` more animation frames, one from each frame; a box moves a pixel in each.
struct Animated {
  int left = 0;
  AnyElement render(Window&, Context<Animated>&) {
    return canvas([this](Bounds, Window& w) {
      w.paint_quad(fill(bounds(float(left), 10, 20, 20), rgb(0x3366cc)));
      if (left-- > 0) w.request_animation_frame();
    });
  }
};

// Notes the window's frame count as each paint event of its content widget arrives (the paint shows the
// frame drawn last).
class PaintLog : public QObject {
 public:
  explicit PaintLog(Window& w) : window_(w) { w.qt_content()->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted.insert(window_.frame_count());
    return false;
  }
  std::set<uint64_t> painted;

 private:
  Window& window_;
};

// Back to back, a shown window puts each frame on the screen before it draws the next one: frames queued
// one after another would otherwise hold off the paint events until the last.
TEST_F(WindowTest, BackToBackFramesAreEachShownBeforeTheNext) {
  WindowOptions o;
  o.size = {200, 120};
  o.title = "Animated";
  Window& w = Window::open<Animated>(app, o, [](Window&, Context<Animated>&) { return Animated{}; });
  w.set_back_to_back(true);
  settle();
  PaintLog log(w);
  const uint64_t first = w.frame_count() + 1;
  w.root<Animated>()->update([](Animated& a, Context<Animated>&) { a.left = 30; });
  w.request_frame();
  ASSERT_TRUE(app.run_until([&] { return w.frame_count() >= first + 30; }, base::kHangGuardMs));
  settle();
  // Frames first … first + 30 were each shown by a paint of their own.
  for (uint64_t frame = first; frame <= first + 30; ++frame) EXPECT_EQ(log.painted.count(frame), 1u) << frame;
}

// A clipped column of rows under a header, scrolled by the view's offset: like the editor's page.
struct Column {
  float offset = 0;
  Hsla header = rgb(0xdddddd);
  AnyElement render(Window&, Context<Column>&) {
    return canvas([this](Bounds b, Window& w) {
      w.paint_quad(fill(bounds(b.left(), b.top(), b.size.width, 20), header));
      w.with_content_mask(bounds(b.left(), b.top() + 20, b.size.width, b.size.height - 20), [&] {
        for (int i = 0; i < 30; ++i)
          w.paint_quad(fill(bounds(b.left() + 10 + float(i % 5) * 7, b.top() + 24 + float(i) * 12 - offset, 60, 8),
                            hsla(float(i) / 30, 0.6f, 0.5f, 1)));
      });
    });
  }
};

// Each frame hands the widget only what it changed: a scroll moves the column's pixels, a colour change
// damages the header alone, a frame that changes nothing damages nothing; the last image with the damage
// painted over it equals the frame drawn whole.
TEST_F(WindowTest, FramesDamageOnlyWhatChanged) {
  WindowOptions o;
  o.size = {200, 120};
  o.show = false;
  Window& w = Window::open<Column>(app, o, [](Window&, Context<Column>&) { return Column{}; });
  w.draw_if_needed();
  EXPECT_EQ(w.damage().rects, std::vector<Bounds>{bounds(0, 0, 200, 120)}) << "the first frame is drawn whole";
  Entity<Column> column = *w.root<Column>();
  const auto step = [&](const std::function<void(Column&)>& change) {
    Image shown = w.snapshot();
    column.update([&](Column& c, Context<Column>& cx) {
      change(c);
      cx.notify();
    });
    w.draw_if_needed();
    apply_damage(shown, w.scene(), w.damage(), w.scale_factor(), white());
    EXPECT_TRUE(shown.qimage() == w.snapshot().qimage());
  };
  step([](Column& c) { c.offset = 36; });
  ASSERT_TRUE(w.damage().scroll);
  EXPECT_EQ(*w.damage().scroll, (ScrollMove{bounds(0, 20, 200, 100), -36}));
  step([](Column& c) { c.header = rgb(0x3366cc); });
  EXPECT_FALSE(w.damage().scroll);
  EXPECT_EQ(w.damage().rects, std::vector<Bounds>{bounds(0, 0, 200, 21)});
  step([](Column&) {});
  EXPECT_TRUE(w.damage().empty());
}

// A child entity shown through a view element: its notify asks the window that shows it for a frame.
struct Label {
  std::string text = "first";
  AnyElement render(Window&, Context<Label>&) { return into_element(div().id("label").child(text)); }
};
struct Shell {
  Entity<Label> label;
  AnyElement render(Window&, Context<Shell>&) { return into_element(div().child(view(label))); }
};

TEST_F(WindowTest, ChildViewsRenderAndAskForFramesWhenNotified) {
  WindowOptions o;
  o.show = false;
  Window& w = Window::open<Shell>(app, o, [&](Window&, Context<Shell>&) { return Shell{app.make_value(Label{})}; });
  w.draw_if_needed();
  EXPECT_EQ(w.inspect_id("label")->text, "first");
  Entity<Label> label = w.root<Shell>()->read().label;
  uint64_t before = w.frame_count();
  label.update([](Label& l, Context<Label>& cx) {
    l.text = "second";
    cx.notify();
  });
  settle();
  EXPECT_EQ(w.frame_count(), before + 1);
  EXPECT_EQ(w.inspect_id("label")->text, "second");
}

// A view that closes its own window while it renders, and paints from its own state afterwards.
struct Closer {
  std::vector<std::string>* log = nullptr;
  std::string label = "painted";
  AnyElement render(Window& window, Context<Closer>& cx) {
    cx.on_release([log = log](Closer&, App&) { log->push_back("released"); }).detach();
    window.close();
    log->push_back(window.closed() ? "closed in render" : "still open in render");
    return canvas([this](Bounds, Window&) { log->push_back(label); });
  }
};

// Closing a window from inside its own frame takes effect once the frame is done: the root view stays
// alive while the frame paints it (it used to be freed at once, a use after free).
TEST_F(WindowTest, CloseDuringAFrameTakesEffectAfterIt) {
  std::vector<std::string> log;
  WindowOptions o;
  o.show = false;
  Window& w = Window::open<Closer>(app, o, [&](Window&, Context<Closer>&) { return Closer{&log}; });
  int closed = 0;
  Subscription sub = app.on_window_closed([&](App&) { ++closed; });
  w.draw_if_needed();
  EXPECT_EQ(log, (std::vector<std::string>{"still open in render", "painted", "released"}));
  EXPECT_TRUE(w.closed());
  EXPECT_EQ(closed, 1);
  EXPECT_TRUE(app.windows().empty());
  settle();
}

}  // namespace
}  // namespace ui

namespace ui {
namespace {

// A window kept on screen is never larger than the available area, frame included, and never above or
// left of it; it keeps its size and its centring where it fits, and cascades from the last window.
TEST(Placement, CentredCascadedAndKeptOnScreen) {
  const Bounds laptop = bounds(0, 0, 1366, 736);  // 1366 × 768 with a panel
  const Bounds scaled = bounds(0, 0, 720, 450);   // 1440 × 900 at a scale factor of 2
  const Edges frame{60, 2, 2, 2};                 // a title bar and a menu bar above, thin borders
  const Edges none;
  struct Case {
    const char* name;
    Bounds area;
    Size content;
    Edges frame;
    std::optional<Point> after;
    Placement want;
  } cases[] = {
      {"fits: centred, size kept", bounds(0, 0, 1440, 900), {1280, 840}, none, std::nullopt, {{80, 30}, {1280, 840}}},
      {"too tall", laptop, {1280, 840}, frame, std::nullopt, {{41, 0}, {1280, 674}}},
      {"too large", scaled, {1280, 840}, frame, std::nullopt, {{0, 0}, {716, 388}}},
      {"area not at the origin", bounds(100, 40, 1440, 900), {1280, 840}, none, std::nullopt, {{180, 70}, {1280, 840}}},
      {"cascade", bounds(0, 0, 1440, 900), {800, 600}, frame, Point{100, 50}, {{128, 78}, {800, 600}}},
      {"cascade near the end: a little smaller", laptop, {1280, 840}, frame, Point{41, 0}, {{69, 28}, {1280, 646}}},
      {"cascade past half: starts at the corner", laptop, {1280, 840}, frame, Point{700, 400}, {{0, 0}, {1280, 674}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(place_window(c.area, c.content, c.frame, c.after), c.want) << c.name;
  }
  // A frame pushed past the bottom right moves back inside; one above and left of the area moves down.
  EXPECT_EQ(fit_window(laptop, {600, 500}, {800, 400}, frame), (Placement{{562, 274}, {800, 400}}));
  EXPECT_EQ(fit_window(scaled, {-560, -390}, {1280, 840}, none), (Placement{{0, 0}, {720, 450}}));
}

}  // namespace
}  // namespace ui
