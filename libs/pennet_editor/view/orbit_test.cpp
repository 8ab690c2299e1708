#include "pennet_editor/view/orbit.h"

#include <cmath>

#include "pennet_editor/view/test_support.h"

namespace pennet_editor::view {
namespace {

// A drag turns the camera by 0.01 radian per px: yaw against x, pitch with y, pitch held within ±1.5.
TEST(OrbitCamera, Drag) {
  const struct {
    Orbit from;
    ui::Point delta;
    Orbit to;
  } cases[] = {
      {{0.6f, 0.45f, 0.8f}, {10, 0}, {0.5f, 0.45f, 0.8f}},
      {{0.6f, 0.45f, 0.8f}, {-30, 20}, {0.9f, 0.65f, 0.8f}},
      {{0.0f, 1.4f, 1.0f}, {0, 50}, {0.0f, 1.5f, 1.0f}},
      {{0.0f, -1.4f, 1.0f}, {0, -500}, {0.0f, -1.5f, 1.0f}},
  };
  for (const auto& c : cases) {
    const Orbit o = dragged(c.from, c.delta);
    EXPECT_NEAR(o.yaw, c.to.yaw, 1e-6f);
    EXPECT_NEAR(o.pitch, c.to.pitch, 1e-6f);
    EXPECT_EQ(o.zoom, c.to.zoom);
  }
}

// The wheel zooms by e^(−0.005 × delta) and stops at 0.2 and at 5.
TEST(OrbitCamera, Zoom) {
  EXPECT_NEAR(zoomed(Orbit{}, 100).zoom, 0.8f * std::exp(-0.5f), 1e-6f);
  EXPECT_NEAR(zoomed(Orbit{}, -100).zoom, 0.8f * std::exp(0.5f), 1e-6f);
  EXPECT_EQ(zoomed(Orbit{}, 10000).zoom, 0.2f);
  EXPECT_EQ(zoomed(Orbit{}, -10000).zoom, 5.0f);
  EXPECT_EQ(zoomed(Orbit{}, 0), Orbit{});
}

class OrbitTest : public ViewTest {
 protected:
  // A note whose first row embeds a model, laid out as a frame leaves it.
  ui::Entity<Editor> model_note() {
    auto editor = make("![m](model.glb)\n\nSome text after it\n", "/notes/a.md");
    with(editor, [](Editor& e) { e.doc.place_caret(e.doc.text().size() - 1); });
    Prepainted frame = layout(editor);
    box_ = frame.rows.at(0).model_box;
    with(editor, [&](Editor& e) { e.page.keep_rows(std::move(frame.rows)); });
    fakes.log->clear();
    return editor;
  }
  ui::Point inside(float dx = 0, float dy = 0) const {
    return {box_.origin.x + box_.size.width / 2 + dx, box_.origin.y + box_.size.height / 2 + dy};
  }
  static fake::ModelView& view(Editor& e) { return static_cast<fake::ModelView&>(*e.viewports.at("/notes/model.glb")); }

  ui::Bounds box_;
};

// A press on a model starts orbiting it without touching the selection; moves with the button down turn
// it, each asking for a new frame; a release ends the orbit.
TEST_F(OrbitTest, DragTurnsTheModel) {
  auto editor = model_note();
  with(editor, [&](Editor& e) {
    const auto selection = std::make_pair(e.doc.anchor(), e.doc.head());
    EXPECT_EQ(e.link_at(inside()), "/notes/model.glb");
    EXPECT_TRUE(press_model(e, inside(), 1));
    EXPECT_EQ(std::make_pair(e.doc.anchor(), e.doc.head()), selection);
    EXPECT_TRUE(drag_model(e, inside(20, -10), true));
    EXPECT_NEAR(view(e).camera.yaw, 0.4f, 1e-6f);
    EXPECT_NEAR(view(e).camera.pitch, 0.35f, 1e-6f);
    EXPECT_TRUE(drag_model(e, inside(25, -10), true));
    EXPECT_NEAR(view(e).camera.yaw, 0.35f, 1e-6f);
    EXPECT_EQ(fakes.calls("model.dirty").size(), 2u);

    // A move without the button turns nothing and does not end the orbit; the release does.
    EXPECT_FALSE(drag_model(e, inside(80, 0), false));
    EXPECT_TRUE(e.orbit);
    end_model_drag(e);
    EXPECT_FALSE(drag_model(e, inside(90, 0), true));
    EXPECT_NEAR(view(e).camera.yaw, 0.35f, 1e-6f);
  });
}

// A double click resets the camera; a press beside the model is not the model's.
TEST_F(OrbitTest, DoubleClickResetsAndTextIsNotAModel) {
  auto editor = model_note();
  with(editor, [&](Editor& e) {
    view(e).camera = {2.0f, -1.0f, 3.0f};
    EXPECT_TRUE(press_model(e, inside(), 2));
    EXPECT_EQ(view(e).camera, (Orbit{0.6f, 0.45f, 0.8f}));
    EXPECT_EQ(fakes.calls("model.dirty").size(), 1u);
    end_model_drag(e);
    const ui::Point below{inside().x, box_.bottom() + 30};
    EXPECT_FALSE(e.link_at(below));
    EXPECT_FALSE(press_model(e, below, 1));
    EXPECT_FALSE(e.orbit);
  });
}

// Command- or Control-wheel over a model zooms it; a plain wheel, or one over text, leaves it to the page.
TEST_F(OrbitTest, WheelZoomsWithCommandOrControl) {
  auto editor = model_note();
  with(editor, [&](Editor& e) {
    ui::Modifiers control;
    control.control = true;
    ui::Modifiers command;
    command.command = true;
    EXPECT_FALSE(zoom_model(e, inside(), 100, {}));
    EXPECT_FALSE(zoom_model(e, {inside().x, box_.bottom() + 30}, 100, control));
    EXPECT_EQ(view(e).camera.zoom, 0.8f);
    EXPECT_TRUE(zoom_model(e, inside(), 100, control));
    EXPECT_NEAR(view(e).camera.zoom, 0.8f * std::exp(-0.5f), 1e-6f);
    EXPECT_TRUE(zoom_model(e, inside(), -100000, command));
    EXPECT_EQ(view(e).camera.zoom, 5.0f);
    // Without a view for the model (not loaded yet) nothing turns and the page scrolls.
    e.viewports.clear();
    EXPECT_FALSE(zoom_model(e, inside(), 100, control));
    EXPECT_TRUE(press_model(e, inside(), 1));
    EXPECT_FALSE(drag_model(e, inside(5, 5), true));
  });
}

// The page's pointer handlers carry the gestures in a window: a press and drag over the model turns it,
// the release ends it, a Control-wheel zooms it.
TEST_F(OrbitTest, GesturesThroughTheWindow) {
  ui::WindowOptions options = window_options("/notes/a.md");
  options.show = false;
  ui::Window& w = ui::Window::open<Editor>(app, options, [&](ui::Window&, ui::Context<Editor>& cx) {
    Editor e("![m](model.glb)\n\nSome text after it\n", "/notes/a.md", cx);
    e.doc.place_caret(e.doc.text().size() - 1);
    return e;
  });
  w.request_frame();
  w.draw_if_needed();
  auto editor = *w.root<Editor>();
  with(editor, [&](Editor& e) { box_ = e.page.rows()->at(0).model_box; });
  w.dispatch_mouse_down(inside());
  w.dispatch_mouse_event(ui::MouseMoveEvent{inside(-10, 10), ui::MouseButton::Left, {}});
  w.dispatch_mouse_up(inside(-10, 10));
  w.dispatch_mouse_event(ui::MouseMoveEvent{inside(40, 40), ui::MouseButton::Left, {}});
  ui::Modifiers control;
  control.control = true;
  w.dispatch_mouse_event(ui::ScrollWheelEvent{inside(), {{0, 200}, false}, control});
  with(editor, [&](Editor& e) {
    EXPECT_NEAR(view(e).camera.yaw, 0.7f, 1e-6f);
    EXPECT_NEAR(view(e).camera.pitch, 0.55f, 1e-6f);
    EXPECT_NEAR(view(e).camera.zoom, 0.8f * std::exp(-1.0f), 1e-6f);
    EXPECT_FALSE(e.orbit);
  });
}

}  // namespace
}  // namespace pennet_editor::view
