// What the editor view's tests share: an App with the built-in theme, a fake clock and recording ports,
// editors made without a window, and frames laid out at chosen bounds.
#pragma once

#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "base/clock.h"
#include "pennet_editor/tokens.h"
#include "pennet_editor/view.h"
#include "pennet_editor/view/fake_services.h"
#include "ui/app.h"
#include "ui/window.h"

namespace pennet_editor::view {

inline constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
inline constexpr base::Nanos ms = base::kMillisecond;

class ViewTest : public ::testing::Test {
 protected:
  ViewTest() {
    ::unsetenv("PENNET_THEME");
    ::unsetenv("PENNET_3D");
    tokens::init(app);
    fakes.install(app, clock);
  }

  const Tokens& theme() { return *tokens::current(app); }
  // Replaces the current theme by the built-in one changed by `change`.
  void set_theme(const std::function<void(Tokens&)>& change) {
    Tokens t = theme();
    change(t);
    app.global<Loaded>().tokens = std::make_shared<const Tokens>(std::move(t));
  }

  ui::Entity<Editor> make(std::string text, std::optional<std::string> path = std::nullopt) {
    return app.make<Editor>([&](ui::Context<Editor>& cx) { return Editor(std::move(text), std::move(path), cx); });
  }
  // One prepaint of the editor at these bounds, as the element runs it.
  Prepainted layout(const ui::Entity<Editor>& editor, ui::Bounds bounds = ui::bounds(0, 0, 1280, 840)) {
    return editor.update([&](Editor& e, ui::Context<Editor>& cx) { return e.prepaint_blocks(bounds, cx.app()); });
  }
  // A hidden editor window on an untitled note; its editor is kept in `editor`.
  ui::Window& open_window(std::string text, ui::Size size = {1280, 840}) {
    ui::WindowOptions options = window_options(std::nullopt);
    options.show = false;
    options.size = size;
    ui::Window& w = ui::Window::open<Editor>(
        app, options, [&](ui::Window&, ui::Context<Editor>& cx) { return Editor(std::move(text), std::nullopt, cx); });
    editor = *w.root<Editor>();
    return w;
  }
  // Gives the page the window's keyboard focus, or takes it away.
  void focus(ui::Window& w, bool on) {
    if (on)
      w.focus(editor.read().focus);
    else
      w.blur();
  }
  // Draws a frame now.
  static void draw(ui::Window& w) {
    w.request_frame();
    w.draw_if_needed();
  }
  template <class F>
  decltype(auto) with(const ui::Entity<Editor>& editor, F&& fn) {
    return editor.update([&](Editor& e, ui::Context<Editor>&) -> decltype(auto) { return fn(e); });
  }

  // Declared first so that it outlives the documents the App's entities hold.
  base::FakeClock clock;
  fake::Installed fakes;
  ui::App app;
  ui::Entity<Editor> editor;
};

}  // namespace pennet_editor::view
