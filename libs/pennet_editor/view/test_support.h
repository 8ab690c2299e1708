// What the editor view's tests share: an App with the built-in theme, a fake clock and recording ports,
// editors made without a window, and frames laid out at chosen bounds.
#pragma once

#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "base/clock.h"
#include "base/fs.h"
#include "base/scoped_env.h"
#include "base/temp_dir.h"
#include "base/test_files.h"
#include "pennet_editor/state/marked_text.h"
#include "pennet_editor/tokens.h"
#include "pennet_editor/view.h"
#include "pennet_editor/view/fake_services.h"
#include "pennet_editor/view/store.h"
#include "ui/app.h"
#include "ui/window.h"

namespace pennet_editor::view {

inline constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
inline constexpr base::Nanos ms = base::kMillisecond;

// A left click in the middle of the element with this id in the last frame, then the frame it asks for.
inline void click_id(ui::Window& w, std::string_view id) {
  const auto found = w.inspect_id(id);
  ASSERT_TRUE(found) << id;
  const ui::Point at{found->bounds.left() + found->bounds.size.width / 2,
                     found->bounds.top() + found->bounds.size.height / 2};
  w.dispatch_mouse_move(at);
  w.dispatch_mouse_down(at);
  w.dispatch_mouse_up(at);
  w.draw_if_needed();
}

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
    if (on) w.focus(editor.read().focus);
    else w.blur();
  }
  // Where the page's text element starts in an editor window: below the page header. Overlay anchors are
  // taken from there.
  static ui::Point text_origin(const ui::Window& w) {
    const auto header = w.inspect_id("header");
    return header ? ui::Point{header->bounds.left(), header->bounds.bottom()} : ui::Point{};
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

// The real workspace port over files (the sidebar stays a recording fake) with a Store, and HOME and the
// support folder in temporary folders: the notes folder is HOME's Documents/Pennet.
class WorkspaceTest : public ViewTest {
 protected:
  WorkspaceTest() {
    Services s;
    s.clock = &clock;
    s.workspace = make_workspace(clock);
    s.sidebar = fakes.sidebar;
    app.set_global(std::move(s));
    store::init(app);
    EXPECT_TRUE(base::fs::create_dirs(notes));
    notes = base::fs::canonical(notes).value_or(notes);
  }

  // A new untitled note in the notes folder, as the new-note command starts it.
  ui::Entity<Editor> untitled(std::string text) {
    auto editor = make(std::move(text));
    with(editor, [&](Editor& e) {
      e.new_in = notes;
      e.auto_named = true;
    });
    return editor;
  }
  void tick(const ui::Entity<Editor>& editor) {
    editor.update([](Editor& e, ui::Context<Editor>& cx) { e.tick_once(cx); });
  }
  // Ticks every 250 ms for `seconds`.
  void run_ticks(const ui::Entity<Editor>& editor, double seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 4); ++i) {
      clock.advance(250 * base::kMillisecond);
      tick(editor);
    }
  }
  // A user edit through the editor: the text and both edit times.
  void edit(const ui::Entity<Editor>& editor, uint64_t start, uint64_t end, std::string_view text) {
    with(editor, [&](Editor& e) {
      e.doc.replace(start, end, text);
      e.seen_revision = e.doc.revision();
      e.edited_at = clock.now();
      if (e.sync) e.sync->changed_at = clock.now();
    });
  }
  std::optional<std::string> path_of(const ui::Entity<Editor>& editor) {
    return with(editor, [](Editor& e) { return e.path; });
  }
  ui::Window& open_window(std::string text, std::optional<std::string> path) {
    ui::WindowOptions options = window_options(path);
    options.show = false;
    return ui::Window::open<Editor>(app, options, [&](ui::Window&, ui::Context<Editor>& cx) {
      return Editor(std::move(text), std::move(path), cx);
    });
  }
  std::string session_json() { return base::test_files::contents(support.file("session.json")); }

  base::TempDir home;
  base::TempDir support;
  base::ScopedEnv env{{"HOME", home.path()}, {"PENNET_HOME", support.path()}, {"PENNET_DRAFTS", std::nullopt}};
  std::string notes = home.file("Documents/Pennet");
};

// A hidden editor window on a text whose selection is written in it (marked_text.h), its page focused and
// one frame drawn; opening another closes the one before, and the last one closes with the test.
class EditorWindowTest : public ViewTest {
 protected:
  ~EditorWindowTest() override { close(); }
  ui::Window& open(std::string_view with_marks, std::optional<std::string> path = std::nullopt,
                   ui::Size size = {1280, 840}) {
    close();
    const state::Document marked = state::testing::marked(with_marks);
    ui::WindowOptions options = window_options(path);
    options.show = false;
    options.size = size;
    window = &ui::Window::open<Editor>(
        app, options, [&](ui::Window&, ui::Context<Editor>& cx) { return Editor(marked.text(), std::move(path), cx); });
    editor = *window->root<Editor>();
    with(editor, [&](Editor& e) {
      e.doc.select(marked.selection());
      e.refresh_slash();
    });
    focus(*window, true);
    draw(*window);
    return *window;
  }
  void close() {
    if (window) window->close();
    window = nullptr;
  }
  const Editor& read() const { return editor.read(); }
  // The note with its selection written as marks.
  std::string note() const { return state::testing::shown(read().doc); }
  // The rows of the last frame.
  const std::vector<PlacedRow>& rows() const { return *read().page.rows(); }
  void redraw() { draw(*window); }

  ui::Window* window = nullptr;
};

}  // namespace pennet_editor::view
