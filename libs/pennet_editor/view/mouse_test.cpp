// The page's mouse on offscreen editor windows: clicks, Shift-clicks, double and triple clicks, drags and
// releases at points computed from the last frame's rows, and the orbit, zoom and scroll of the wheel
// and the left button over a 3D model (on the fake model view).
#include <QApplication>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "pennet_editor/view/test_support.h"
#include "ui/input.h"
#include "ui/window.h"

namespace pennet_editor::view {
namespace {

class MouseTest : public EditorWindowTest {
 protected:
  // Inside its line, just below the top of the caret at a note offset.
  ui::Point at(Offset offset) const {
    for (const PlacedRow& g : rows())
      if (g.holds(offset)) {
        const ui::Point p = g.point_of(offset);
        return {p.x + 0.5f, p.y + g.line_height * 0.5f};
      }
    ADD_FAILURE() << "no row holds " << offset;
    return {};
  }
  Offset find(std::string_view text) const { return read().doc.text().find(text); }

  // Qt's pointer events sent to the window's widget, each at its time in ms (the framework counts the
  // clicks from them) and followed by the frame it asks for.
  void send(QEvent::Type type, ui::Point p, Qt::MouseButtons held, ui::Modifiers mods = {}) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(p.x, p.y), QPointF(p.x, p.y), button, held, qt_modifiers(mods));
    e.setTimestamp(ms);
    QCoreApplication::sendEvent(window->qt_content(), &e);
    pointer = p;
    window->draw_if_needed();
  }
  static Qt::KeyboardModifiers qt_modifiers(ui::Modifiers mods) {
    Qt::KeyboardModifiers out;
    if (mods.command) out |= Qt::ControlModifier;
    if (mods.control) out |= Qt::MetaModifier;
    if (mods.shift) out |= Qt::ShiftModifier;
    if (mods.alt) out |= Qt::AltModifier;
    return out;
  }
  // A press a second after the last event: a first click.
  void press(ui::Point p, ui::Modifiers mods = {}) {
    ms += 1000;
    send(QEvent::MouseButtonPress, p, Qt::LeftButton, mods);
  }
  void move(ui::Point p, bool left = true) {
    ms += 16;
    send(QEvent::MouseMove, p, left ? Qt::MouseButtons(Qt::LeftButton) : Qt::NoButton);
  }
  // The release where the pointer is.
  void release() {
    ms += 20;
    send(QEvent::MouseButtonRelease, pointer, Qt::NoButton);
  }
  // `clicks` presses and releases in quick succession at one point.
  void click(ui::Point p, int clicks = 1, ui::Modifiers mods = {}) {
    press(p, mods);
    release();
    for (int n = 2; n <= clicks; ++n) {
      ms += 60;
      send(QEvent::MouseButtonPress, p, Qt::LeftButton, mods);
      release();
    }
  }
  // The wheel: `dy` lines (Qt's notches × lines per notch) or pixels (a touchpad's).
  void wheel(ui::Point p, float dy, bool lines, ui::Modifiers mods = {}) {
    const QPoint pixels = lines ? QPoint() : QPoint(0, int(dy));
    const QPoint angle =
        lines ? QPoint(0, int(std::lround(dy * 120 / float(QApplication::wheelScrollLines())))) : QPoint();
    QWheelEvent e(QPointF(p.x, p.y), QPointF(p.x, p.y), pixels, angle, Qt::NoButton, qt_modifiers(mods),
                  Qt::NoScrollPhase, false);
    e.setTimestamp(ms += 16);
    QCoreApplication::sendEvent(window->qt_content(), &e);
    window->draw_if_needed();
  }

  uint64_t ms = 1000;
  ui::Point pointer;
};

// A click puts the caret under the pointer and drops the goal x; the press holds the selection it found
// until the release.
TEST_F(MouseTest, ClickPlacesTheCaret) {
  open("# Title\n\nsome words here‸");
  with(editor, [](Editor& e) { e.page.set_goal_x(50); });
  const Offset words = find("words");
  press(at(words));
  EXPECT_EQ(read().doc.head(), words);
  EXPECT_EQ(read().doc.anchor(), words);
  EXPECT_FALSE(read().page.goal_x());
  EXPECT_TRUE(read().page.selecting());
  ASSERT_TRUE(read().doc.press());
  EXPECT_EQ(read().doc.press()->head, read().doc.text().size());
  EXPECT_TRUE(read().focus && window->is_focused(read().focus));
  release();
  EXPECT_FALSE(read().page.selecting());
  EXPECT_FALSE(read().doc.press());
}

TEST_F(MouseTest, ShiftClickKeepsTheAnchor) {
  open("ab◊cd‸ef ghij");
  ui::Modifiers shift;
  shift.shift = true;
  click(at(9), 1, shift);
  EXPECT_EQ(note(), "ab◊cdef gh‸ij");
}

// Double clicks select the word under the pointer, as the page shows the block.
TEST_F(MouseTest, DoubleClickSelectsAWord) {
  struct Case {
    const char* before;
    const char* target;  // the text under the pointer
    Offset into;         // how far into it
    const char* after;
  };
  const Case cases[] = {
      {"‸one two three", "two", 1, "one ◊two‸ three"},
      // Underscores join words.
      {"x foo_bar y‸", "bar", 1, "x ◊foo_bar‸ y"},
      // On blanks the caret stays where the first click put it.
      {"word     word‸", "   ", 1, "word ‸    word"},
      // The heading's "## " and the revealed "**" are no display text of the word: it maps to the note.
      {"## Head **bo‸ld** x", "ld", 0, "## Head **◊bold‸** x"},
      {"## Head **bold** x‸", "ld", 0, "## Head **◊bold‸** x"},
      {"## Head **bold** x‸", "Head", 2, "## ◊Head‸ **bold** x"},
  };
  for (const Case& c : cases) {
    open(c.before);
    click(at(find(c.target) + c.into), 2);
    EXPECT_EQ(note(), c.after) << c.before;
  }
}

// A triple click selects the whole block under the pointer, from its content start to its end.
TEST_F(MouseTest, TripleClickSelectsTheBlock) {
  open("- first item\n- second item\n\npara‸");
  click(at(find("cond")), 3);
  EXPECT_EQ(note(), "- first item\n- ◊second item‸\n\npara");
}

// While the button is down the page reveals markup for the selection as the press found it, so a drag
// does not change the text's shape; the release reveals for the live selection again.
TEST_F(MouseTest, RevealStaysOnThePressedSelectionDuringADrag) {
  open("x **bo‸ld** y and more words");
  ASSERT_NE(rows()[0].projection.text.find("**"), std::string::npos);
  press(at(find("more")));
  move(at(find("words")));
  EXPECT_EQ(read().doc.head(), find("words"));
  EXPECT_EQ(read().doc.anchor(), find("more"));
  EXPECT_NE(rows()[0].projection.text.find("**"), std::string::npos) << "held: still revealed";
  release();
  EXPECT_EQ(rows()[0].projection.text.find("**"), std::string::npos);
  EXPECT_EQ(note(), "x **bold** y and ◊more ‸words");
}

// Dragging past the bottom of the window keeps asking for the caret to be revealed, so the page scrolls
// on with the pointer.
TEST_F(MouseTest, DraggingBelowTheWindowKeepsRevealing) {
  std::string text;
  for (int i = 0; i < 60; ++i) text += "para " + std::to_string(i) + "\n\n";
  open("‸" + text, std::nullopt, {600, 300});
  press(at(find("para 1")));
  Offset head = read().doc.head();
  for (int step = 0; step < 4; ++step) {
    move({100, 300.f + float(step)});
    EXPECT_GT(read().doc.head(), head) << step;
    head = read().doc.head();
    EXPECT_GT(read().page.top_row(), 0u) << "the layout scrolled";
  }
  EXPECT_EQ(read().doc.anchor(), find("para 1"));
}

// A move without the button, or after the release, selects nothing.
TEST_F(MouseTest, MovesWithoutTheButtonSelectNothing) {
  open("one two three‸");
  press(at(find("two")));
  move(at(find("three")), false);
  EXPECT_EQ(note(), "one ‸two three");
  release();
  move(at(find("three")));
  EXPECT_EQ(note(), "one ‸two three");
}

// A release outside the window ends the drag the same way and lets go of the held selection.
TEST_F(MouseTest, ReleaseOutsideEndsTheDrag) {
  open("one two three‸");
  press(at(find("two")));
  move({-40, -40});
  release();
  EXPECT_FALSE(read().page.selecting());
  EXPECT_FALSE(read().doc.press());
  const std::string after = note();
  move(at(find("three")));
  EXPECT_EQ(note(), after);
}

// The wheel scrolls by body lines or by pixels, Qt's positive y towards the top.
TEST_F(MouseTest, WheelScrolls) {
  open("one‸");
  const float line = theme().text.body * theme().text.body_line;
  with(editor, [](Editor& e) { e.page.set_scroll_delta(0); });
  wheel({400, 40}, -3, true);
  // The layout applies and zeroes the delta at the frame: read it from the scroll position instead.
  const auto pending = [&](float dy, bool lines, ui::Modifiers mods) {
    editor.update([&](Editor& e, EditorContext& cx) {
      e.page.set_scroll_delta(0);
      e.scroll_wheel(ui::ScrollWheelEvent{{400, 40}, ui::ScrollDelta{{0, dy}, lines}, mods}, cx);
    });
    return read().page.scroll_delta();
  };
  EXPECT_FLOAT_EQ(pending(-3, true, {}), 3 * line);
  EXPECT_FLOAT_EQ(pending(12, false, {}), -12);
  ui::Modifiers cmd;
  cmd.command = true;
  EXPECT_FLOAT_EQ(pending(-2, true, cmd), 2 * line) << "with Command over text, the wheel scrolls";
}

// ---- A 3D model in the note, on the fake model view

class ModelMouseTest : public MouseTest {
 protected:
  void SetUp() override {
    open("![cube](cube.glb)\n\ntext‸", "/notes/a.md");
    ASSERT_EQ(read().views.all().count(kModel), 1u);
    ASSERT_TRUE(rows()[0].model);
    box = rows()[0].model_box;
  }
  fake::ModelView& view() const { return static_cast<fake::ModelView&>(*read().views.all().at(kModel)); }
  ui::Point centre() const { return {box.left() + box.size.width / 2, box.top() + box.size.height / 2}; }

  static constexpr const char* kModel = "/notes/cube.glb";
  ui::Bounds box;
};

// A drag turns the camera 0.01 radian a pixel, the pitch stopping at ±1.5; the caret never moves.
TEST_F(ModelMouseTest, DragOrbits) {
  const std::string before = note();
  const ui::Point c = centre();
  press(c);
  EXPECT_EQ(read().views.orbit(), std::make_optional(std::make_pair(std::string(kModel), c)));
  move({c.x + 10, c.y + 20});
  EXPECT_NEAR(view().camera.yaw, 0.6f - 0.1f, 1e-5);
  EXPECT_NEAR(view().camera.pitch, 0.45f + 0.2f, 1e-5);
  move({c.x + 10, c.y + 500});
  EXPECT_FLOAT_EQ(view().camera.pitch, 1.5f);
  move({c.x + 10, c.y - 800});
  EXPECT_FLOAT_EQ(view().camera.pitch, -1.5f);
  EXPECT_FALSE(read().doc.press());
  EXPECT_FALSE(read().page.selecting());
  release();
  EXPECT_FALSE(read().views.orbit());
  move({c.x + 50, c.y});
  EXPECT_NEAR(view().camera.yaw, 0.5f, 1e-5) << "the drag ended";
  EXPECT_EQ(note(), before);
}

// A move without the button turns nothing and keeps the orbit for the next release.
TEST_F(ModelMouseTest, MoveWithoutTheButtonTurnsNothing) {
  const ui::Point c = centre();
  press(c);
  move({c.x + 30, c.y}, false);
  EXPECT_FLOAT_EQ(view().camera.yaw, 0.6f);
  EXPECT_TRUE(read().views.orbit());
}

// A double click puts the camera back to yaw 0.6, pitch 0.45, zoom 0.8 and asks for a new frame of it.
TEST_F(ModelMouseTest, DoubleClickResets) {
  view().camera = Orbit{2.0f, -1.0f, 3.0f};
  fakes.log->clear();
  click(centre(), 2);
  EXPECT_EQ(view().camera, (Orbit{0.6f, 0.45f, 0.8f}));
  EXPECT_EQ(fakes.calls("model.dirty").size(), 1u);
  EXPECT_EQ(note(), "![cube](cube.glb)\n\ntext‸");
}

// Command or Control with the wheel over the model zooms it, within 0.2 to 5.0; the page stays.
TEST_F(ModelMouseTest, WheelZooms) {
  ui::Modifiers cmd;
  cmd.command = true;
  ui::Modifiers ctrl;
  ctrl.control = true;
  const uint64_t top = read().page.top_row();
  wheel(centre(), 100, false, cmd);
  EXPECT_NEAR(view().camera.zoom, 0.8f * std::exp(-0.5f), 1e-5);
  wheel(centre(), -100, false, ctrl);
  EXPECT_NEAR(view().camera.zoom, 0.8f, 1e-5);
  wheel(centre(), 5000, false, cmd);
  EXPECT_FLOAT_EQ(view().camera.zoom, 0.2f);
  wheel(centre(), -50, true, cmd);
  EXPECT_FLOAT_EQ(view().camera.zoom, 5.0f);
  EXPECT_EQ(read().page.top_row(), top);
  EXPECT_FLOAT_EQ(read().page.top_dy(), 0);
  // Without the modifier the wheel over the model scrolls.
  editor.update([&](Editor& e, EditorContext& cx) {
    e.scroll_wheel(ui::ScrollWheelEvent{centre(), ui::ScrollDelta{{0, -10}, false}, {}}, cx);
    EXPECT_FLOAT_EQ(e.page.scroll_delta(), 10);
  });
  EXPECT_FLOAT_EQ(view().camera.zoom, 5.0f);
}

// A model that has no view (not loaded) leaves the camera alone: the wheel scrolls the page.
TEST_F(ModelMouseTest, WithoutAViewTheWheelScrolls) {
  ui::Modifiers cmd;
  cmd.command = true;
  editor.update([&](Editor& e, EditorContext& cx) {
    e.views.clear();
    e.page.set_scroll_delta(0);
    e.scroll_wheel(ui::ScrollWheelEvent{centre(), ui::ScrollDelta{{0, -10}, false}, cmd}, cx);
    EXPECT_FLOAT_EQ(e.page.scroll_delta(), 10);
    e.mouse_down(ui::MouseDownEvent{ui::MouseButton::Left, centre(), {}, 2}, *window, cx);
    e.mouse_move(ui::MouseMoveEvent{{centre().x + 5, centre().y}, ui::MouseButton::Left, {}}, cx);
    EXPECT_EQ(e.views.orbit()->second.x, centre().x + 5);
  });
}

}  // namespace
}  // namespace pennet_editor::view
