/*
 * Drives typed drag and drop through a hidden window and checks what the user would see. A small
 * view logs its previews, clicks and drops into a vector the fixture owns, and the tests press,
 * move and release over it at fixed coordinates. Each step draws if needed before the next one, so
 * checks on pixels and inspected elements read the frame that follows the event. Log entries cover
 * what ran and in which order.
 */
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QStyleHints>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/div.h"

namespace ui {
namespace {

using Log = std::vector<std::string>;

// The payload of a dragged note row.
struct Dragged {
  std::string title;
};
// A payload of another type: targets of Dragged ignore it.
struct Other {};

// One colour in two forms: the first goes into a style, the second is what a painted pixel reads
// back as.
const Hsla kHighlight = rgb(0xff0000);
const Rgba8 kHighlight8{255, 0, 0, 255};

// A files area holding a note row (a drag source) and a folder row (a drop target inside the area's own
// drop target), and a strip beside them that takes no drops.
struct Files {
  Log* log = nullptr;
  AnyElement render(Window&, Context<Files>&) {
    // Handlers capture this copy of the pointer, not the view, so the log must outlive them.
    Log* l = log;
    auto note = [l](std::string s) { return [l, s](const Dragged& d, Window&) { l->push_back(s + " " + d.title); }; };
    Div files = std::move(div().id("files").absolute().left(0).top(0).w(200).h(300).bg(white()));
    files.drag_over<Dragged>([](Style& s) { s.background = rgb(0x00ff00); });
    files.on_drop<Dragged>(note("dropped on files"));
    Div row = std::move(div().id("note").absolute().left(10).top(10).w(180).h(40));
    // Runs when the drag starts. It returns a function and not an element because elements live
    // for one frame; the closure keeps its own copy of the title for building the ghost.
    row.on_drag<Dragged>(Dragged{"Plan"}, [l](const Dragged& d, Point at, Window&) -> Window::ElementFn {
      l->push_back("preview " + d.title + " at " + std::to_string(int(at.x)) + "," + std::to_string(int(at.y)));
      return [title = d.title](Window&) { return into_element(div().id("ghost").px(10).py(5).child(title)); };
    });
    row.on_click([l](const ClickEvent&, Window&) { l->push_back("click note"); });
    Div folder = std::move(div().id("folder").absolute().left(10).top(100).w(180).h(40).bg(white()));
    folder.drag_over<Dragged>([](Style& s) { s.background = kHighlight; });
    // Set after the red style on purpose: were payload types ignored, the folder could turn blue
    // and the pixel check would catch it.
    folder.drag_over<Other>([](Style& s) { s.background = rgb(0x0000ff); });
    folder.on_drop<Dragged>([l](const Dragged& d, Window& w) {
      l->push_back("dropped on folder " + d.title);
      w.stop_propagation();  // the files area does not move it too
    });
    files.child(std::move(row)).child(std::move(folder));
    // Covers x from 200 to 300, outside the files area, so a release at x 250 meets no drop
    // handler.
    Div strip = std::move(div().id("strip").absolute().left(200).top(0).w(100).h(300));
    return into_element(div().size_full().child(std::move(files)).child(std::move(strip)));
  }
};

class DragTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WindowOptions o;
    o.size = {300, 300};
    o.show = false;
    window = &Window::open<Files>(app, o, [this](Window&, Context<Files>&) { return Files{&log}; });
    // The first frame has to exist before a press can find the note row.
    window->draw_if_needed();
    distance = float(QGuiApplication::styleHints()->startDragDistance());
  }
  void move(Point p) {
    window->dispatch_mouse_event(MouseMoveEvent{p, MouseButton::Left, {}});
    window->draw_if_needed();
  }
  void press(Point p) {
    window->dispatch_mouse_down(p);
    window->draw_if_needed();
  }
  void release(Point p) {
    window->dispatch_mouse_up(p);
    window->draw_if_needed();
  }
  Rgba8 at(Point p) { return window->snapshot().pixel(int(p.x), int(p.y)); }

  App app;
  Window* window = nullptr;
  Log log;
  float distance = 10;
};

TEST_F(DragTest, AShortMoveIsAClickAndNoDrag) {
  press({50, 30});
  move({52, 30});  // 2 px
  EXPECT_FALSE(window->active_drag());
  release({52, 30});
  EXPECT_EQ(log, Log{"click note"});
}

TEST_F(DragTest, PastTheDistanceItDragsWithAPreviewAndHighlightsTargetsOfItsType) {
  // The coordinates below assume 10 px, so another platform setting ends the test here.
  ASSERT_EQ(distance, 10);  // the platform's drag distance
  press({50, 30});
  // From x 50 to 60 is exactly the drag distance, which pins down that reaching it is enough.
  move({60, 30});  // 10 px
  ASSERT_TRUE(window->active_drag());
  ASSERT_NE(window->dragged<Dragged>(), nullptr);
  EXPECT_EQ(window->dragged<Dragged>()->title, "Plan");
  EXPECT_EQ(window->dragged<Other>(), nullptr);
  EXPECT_EQ(log, Log{"preview Plan at 60,30"});

  move({100, 120});  // over the folder
  auto ghost = window->inspect_id("ghost");
  ASSERT_TRUE(ghost);
  // The ghost sits 8 px right of and below the pointer: 100 + 8 and 120 + 8.
  EXPECT_EQ(ghost->bounds.origin, (Point{108, 128}));
  EXPECT_LT(ghost->bounds.size.width, 100) << "as wide as its content";
  EXPECT_EQ(ghost->text, "Plan");
  EXPECT_FALSE(ghost->hovered);
  // The folder spans y 100 to 140, and x 20 is left of the ghost, which starts at 108, so this
  // pixel shows the folder's own background.
  EXPECT_EQ(at({20, 135}), kHighlight8);  // the folder, hovered
  EXPECT_EQ(at({20, 250}), (Rgba8{0, 255, 0, 255})) << "the files area around it is hovered too";
  EXPECT_TRUE(window->inspect_id("folder")->hovered);

  move({50, 250});  // over the files area only
  EXPECT_EQ(at({20, 135}), (Rgba8{255, 255, 255, 255}));
  EXPECT_EQ(at({20, 250}), (Rgba8{0, 255, 0, 255}));

  release({50, 250});
  EXPECT_FALSE(window->active_drag());
  EXPECT_FALSE(window->inspect_id("ghost"));
  EXPECT_EQ(log, (Log{"preview Plan at 60,30", "dropped on files Plan"})) << "no click after a drag";
}

TEST_F(DragTest, DropsRunTopmostFirstUntilOneStops) {
  struct Case {
    const char* name;
    Point to;
    Log want;
  };
  // The folder stops propagation, so the files area logs nothing there. The note row has no drop
  // handler of its own, so a drop on it reaches the files area around it.
  const Case cases[] = {
      {"folder inside files", {100, 120}, {"dropped on folder Plan"}},
      {"files", {100, 250}, {"dropped on files Plan"}},
      {"no target", {250, 120}, {}},
      {"the source itself", {120, 30}, {"dropped on files Plan"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    press({50, 30});
    // Moves 20 px down, enough to start the drag before heading for the target.
    move({50, 50});
    move(c.to);
    // Drops the preview entry, leaving only what the release adds.
    log.clear();
    release(c.to);
    EXPECT_EQ(log, c.want);
    EXPECT_FALSE(window->active_drag());
  }
}

TEST_F(DragTest, EscapeOrLosingTheFocusAbandonsIt) {
  press({50, 30});
  move({50, 50});
  ASSERT_TRUE(window->active_drag());
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, "\x1b");
  QCoreApplication::sendEvent(window->qt_content(), &escape);
  EXPECT_FALSE(window->active_drag());
  // The button is still down, so this also checks that further movement does not revive the
  // abandoned drag.
  move({100, 120});
  log.clear();
  release({100, 120});
  EXPECT_EQ(log, Log{}) << "neither a drop nor a click";

  // A second full press shows that an abandoned drag leaves the window able to start another.
  press({50, 30});
  move({50, 50});
  ASSERT_TRUE(window->active_drag());
  QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
  QCoreApplication::sendEvent(window->qt_content(), &out);
  EXPECT_FALSE(window->active_drag());
}

}  // namespace
}  // namespace ui
