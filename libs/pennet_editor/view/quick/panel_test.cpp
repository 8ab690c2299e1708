// The panel in an offscreen editor window, driven by keystrokes and clicks and read back through the
// inspector.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "base/hang_guard.h"
#include "base/scoped_env.h"
#include "base/temp_dir.h"
#include "kit/input.h"
#include "kit/theme.h"
#include "pennet_editor/view/actions.h"
#include "pennet_editor/view/keys.h"
#include "pennet_editor/view/quick.h"
#include "pennet_editor/view/store.h"
#include "pennet_editor/view/test_support.h"
#include "ui/div.h"
#include "ui/view.h"

namespace pennet_editor::view::quick {
namespace {

class PanelTest : public ViewTest {
 protected:
  PanelTest() {
    kit::init(app);
    bind_keys(app);
    Hooks hooks;
    hooks.time_label = [](pennet_doc::FileTime) { return std::string("today"); };
    hooks.jump_to_heading = [log = calls](Editor& e, uint64_t offset, ui::Window&, EditorContext&) {
      log->push_back("jump " + std::to_string(offset) + " in " + *e.path);
    };
    hooks.go_to_file = [log = calls](Editor&, const std::string& path, std::optional<uint64_t>, ui::Window&,
                                     EditorContext&) { log->push_back("go_to_file " + path); };
    // Window navigation updates editors: it must run after the editor's own update is over.
    hooks.open_file = [this](const std::string& path, std::optional<uint64_t>, ui::App&) {
      editor.update([&](Editor& e, EditorContext&) {
        calls->push_back("open_file " + path + (e.quick_panel ? " with the panel open" : ""));
      });
    };
    Services s = services(app);
    s.quick = make_port(std::move(hooks));
    app.set_global(std::move(s));
  }

  ui::Window& open(std::string text, std::optional<std::string> path, float width = 1280) {
    ui::WindowOptions options = window_options(path);
    options.show = false;
    options.size = {width, 840};
    ui::Window& w = ui::Window::open<Editor>(
        app, options, [&](ui::Window&, EditorContext& cx) { return Editor(std::move(text), path, cx); });
    editor = *w.root<Editor>();
    w.focus(editor.read().focus);
    draw(w);
    return w;
  }
  void key(ui::Window& w, const char* keys, std::string_view text = {}) {
    w.dispatch_keystroke(*ui::Keystroke::parse(keys), text);
    app.run_until([] { return false; }, 0);
    draw(w);
  }
  void type(ui::Window& w, std::string_view text) {
    for (char c : text) key(w, c == ' ' ? "space" : std::string(1, c).c_str(), std::string(1, c));
  }
  Panel* panel() { return editor.read().quick_panel.get(); }
  // The rows drawn, by index.
  std::vector<uint64_t> rows(ui::Window& w) {
    std::vector<uint64_t> out;
    for (const auto& el : w.inspector())
      if (el.id.starts_with("quick-row:")) out.push_back(std::stoull(el.id.substr(10)));
    return out;
  }
  void wait_for_heads() {
    ASSERT_TRUE(app.run_until([&] { return panel() && panel()->heads.has_value(); }, base::kHangGuardMs));
  }
  void click(ui::Window& w, ui::Point p) {
    w.dispatch_mouse_event(ui::MouseDownEvent{ui::MouseButton::Left, p, {}, 1});
    w.dispatch_mouse_event(ui::MouseUpEvent{ui::MouseButton::Left, p, {}, 1});
    app.run_until([] { return false; }, 0);
    draw(w);
  }

  base::TempDir tmp;
  base::ScopedEnv env{{"HOME", tmp.path()}, {"PENNET_HOME", tmp.path()}};
  std::shared_ptr<std::vector<std::string>> calls = std::make_shared<std::vector<std::string>>();
};

// With 50 rows and 8 shown: down from row 7 to 8 shows rows 1–8; up from row 0 goes to 49 and shows 42–49.
// A theme showing 0 rows shows 1.
TEST_F(PanelTest, TheVisibleWindowFollowsTheSelection) {
  std::string text;
  for (int i = 0; i < 60; ++i) text += "# H" + std::to_string(i) + "\n\n";
  ui::Window& w = open(text, tmp.write("n.md", text));
  key(w, "cmd-p");
  ASSERT_NE(panel(), nullptr);
  wait_for_heads();
  type(w, "#");
  ASSERT_EQ(panel()->hits.size(), 50u);
  EXPECT_EQ(rows(w), (std::vector<uint64_t>{0, 1, 2, 3, 4, 5, 6, 7}));
  for (int i = 0; i < 8; ++i) key(w, "down");
  EXPECT_EQ(panel()->selected, 8u);
  EXPECT_EQ(rows(w), (std::vector<uint64_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  type(w, " ");  // a new query puts the selection back on the first row
  EXPECT_EQ(panel()->selected, 0u);
  key(w, "up");
  EXPECT_EQ(panel()->selected, 49u);
  EXPECT_EQ(rows(w), (std::vector<uint64_t>{42, 43, 44, 45, 46, 47, 48, 49}));
  set_theme([](Tokens& t) { t.quick.visible = 0; });
  draw(w);
  EXPECT_EQ(rows(w), (std::vector<uint64_t>{49}));
}

// The panel is centred, but keeps 16 px from the left edge of a narrow window.
TEST_F(PanelTest, PlacementInANarrowWindow) {
  ui::Window& w = open("text", std::nullopt, 500);
  key(w, "cmd-p");
  const auto box = w.inspect_id("quick-open");
  ASSERT_TRUE(box.has_value());
  EXPECT_FLOAT_EQ(box->bounds.left(), 16);
  EXPECT_FLOAT_EQ(box->bounds.top(), theme().quick.top);
  EXPECT_FLOAT_EQ(box->bounds.size.width, theme().quick.width);
}

// With no rows the title reads "Nothing matches", except "Reading headings…" while the read runs; Enter
// with no rows keeps the panel open. A second cmd-p keeps the text.
TEST_F(PanelTest, EmptyStatesAndASecondOpening) {
  ui::Window& w = open("# A\n", std::nullopt);
  key(w, "cmd-p");
  type(w, "zzz");
  auto title = [&] { return w.inspect_id("quick-open")->text; };
  EXPECT_NE(title().find("Nothing matches"), std::string::npos);
  key(w, "enter");
  ASSERT_NE(panel(), nullptr);
  editor.update([](Editor& e, EditorContext& cx) {
    e.quick_panel->heads.reset();
    e.quick_panel->input.update([](kit::TextInput& in, auto& icx) { in.set_text("#", icx); });
    refilter(e, cx);
  });
  draw(w);
  EXPECT_NE(title().find("Reading headings…"), std::string::npos);
  EXPECT_EQ(title().find("Nothing matches"), std::string::npos);
  key(w, "cmd-p");
  EXPECT_EQ(panel()->input.read().text(), "#");
  EXPECT_TRUE(w.is_focused(panel()->input.read().focus_handle()));
}

// Escape, or a press outside the panel, closes it and gives the page the focus.
TEST_F(PanelTest, EscapeAndAPressOutsideClose) {
  ui::Window& w = open("text", std::nullopt);
  key(w, "cmd-p");
  ASSERT_NE(panel(), nullptr);
  EXPECT_FALSE(w.is_focused(editor.read().focus));
  key(w, "escape");
  EXPECT_EQ(panel(), nullptr);
  EXPECT_TRUE(w.is_focused(editor.read().focus));
  EXPECT_FALSE(w.inspect_id("quick-open").has_value());

  key(w, "cmd-p");
  ASSERT_NE(panel(), nullptr);
  click(w, {5, 800});
  EXPECT_EQ(panel(), nullptr);
  EXPECT_TRUE(w.is_focused(editor.read().focus));
}

// Choosing a heading of the open note jumps to it in place; a note outside the window's folder opens
// through window navigation once the update is over; one inside it opens in this window.
TEST_F(PanelTest, ChoosingRows) {
  const std::string inside = tmp.write("Notes/inside.md", "# Inside\n");
  const std::string outside = tmp.write("Far/outside.md", "# Outside\n");
  const std::string note = tmp.write("Notes/open.md", "intro\n\n## Target\n");
  store::ensure(app).session.recent_files = {outside};
  ui::Window& w = open("intro\n\n## Target\n", note);
  const auto scanned = pennet_doc::tree::scan(tmp.file("Notes"));
  ASSERT_TRUE(scanned.has_value());
  editor.update([&](Editor& e, EditorContext&) {
    e.folder.emplace();
    e.folder->path = tmp.file("Notes");
    e.folder->tree = *scanned;
    e.folder->notes_folder = true;
  });
  const uint64_t loads = editor.read().loads;

  key(w, "cmd-p");
  wait_for_heads();
  type(w, "#targ");
  ASSERT_EQ(panel()->hits.size(), 1u);
  key(w, "enter");
  EXPECT_EQ(panel(), nullptr);
  EXPECT_EQ(*calls, (std::vector<std::string>{"jump 10 in " + note}));
  EXPECT_EQ(editor.read().loads, loads);

  calls->clear();
  key(w, "cmd-p");
  type(w, "outside");
  ASSERT_EQ(panel()->hits.size(), 1u);
  const auto row = w.inspect_id("quick-row:0");
  ASSERT_TRUE(row.has_value());
  click(w, {row->bounds.left() + 20, row->bounds.top() + 10});
  EXPECT_EQ(*calls, (std::vector<std::string>{"open_file " + outside}));

  calls->clear();
  key(w, "cmd-p");
  type(w, "inside");
  key(w, "enter");
  EXPECT_EQ(calls->size(), 1u);
  EXPECT_TRUE(calls->at(0).starts_with("go_to_file ")) << calls->at(0);
  EXPECT_TRUE(calls->at(0).ends_with("/inside.md")) << calls->at(0);
}

// A panel opened before the folder's first scan finished lists the folder's notes once the scan is in:
// a note found by name then opens in this window.
TEST_F(PanelTest, APanelOpenedBeforeTheFirstScanFollowsIt) {
  tmp.write("Notes/Zebra crossing.md", "# Zebra crossing\n\n## Stripes\n");
  const std::string note = tmp.write("Notes/Alpha.md", "# Alpha\n");
  ui::Window& w = open("# Alpha\n", note);
  editor.update([&](Editor& e, EditorContext&) {
    e.folder.emplace();
    e.folder->path = tmp.file("Notes");
    e.folder->scanning = true;
  });
  key(w, "cmd-p");
  type(w, "zebcro");
  EXPECT_TRUE(panel()->hits.empty());

  const auto scanned = pennet_doc::tree::scan(tmp.file("Notes"));
  ASSERT_TRUE(scanned.has_value());
  editor.update([&](Editor& e, EditorContext& cx) {
    e.folder->tree = *scanned;
    e.folder->scanning = false;
    services(cx.app()).quick->folder_scanned(e, cx);
  });
  draw(w);
  ASSERT_EQ(panel()->hits.size(), 1u);
  EXPECT_EQ(rows(w), std::vector<uint64_t>{0});
  // The folder's headings are read too.
  ASSERT_TRUE(app.run_until([&] { return panel()->heads && panel()->heads->size() == 3; }, base::kHangGuardMs));
  key(w, "enter");
  ASSERT_EQ(calls->size(), 1u);
  EXPECT_TRUE(calls->at(0).ends_with("/Zebra crossing.md")) << calls->at(0);
}

// A panel opened again takes only its own read's headings: the first opening's read, stopped and dropped
// with its panel, never fills the second.
TEST_F(PanelTest, AReopenedPanelGetsOnlyItsOwnHeadings) {
  const std::string other = tmp.write("other.md", "# Old\n");
  store::ensure(app).session.recent_files = {other};
  ui::Window& w = open("# Mine\n", tmp.write("mine.md", "# Mine\n"));
  key(w, "cmd-p");
  key(w, "escape");
  tmp.write("other.md", "# New\n");
  key(w, "cmd-p");
  wait_for_heads();
  std::vector<std::string> texts;
  for (const auto& h : *panel()->heads) texts.push_back(h.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"Mine", "New"}));
  // The first panel's read, done or not, lands nowhere.
  ASSERT_TRUE(app.finish_background(base::kHangGuardMs));
  EXPECT_EQ(panel()->heads->size(), 2u);
}

}  // namespace
}  // namespace pennet_editor::view::quick

namespace pennet_editor::view::quick {
namespace {

// With the editor's own operations: a heading of the open note is jumped to without reloading the note,
// at the top of the page, and Back returns to where the caret was; a recent note outside the window's
// folder opens in another window.
TEST_F(PanelTest, TheEditorsOwnOperations) {
  Services s = services(app);
  s.quick = make_port();
  app.set_global(std::move(s));
  const std::string outside = tmp.write("Far/outside.md", "# Outside\n");
  std::string text = "intro\n\n";
  for (int i = 0; i < 40; ++i) text += "line " + std::to_string(i) + "\n\n";
  text += "## Target\n";
  const std::string note = tmp.write("Notes/open.md", text);
  store::ensure(app).session.recent_files = {outside};
  ui::Window& w = open(text, note);
  editor.update([](Editor& e, EditorContext&) { e.doc.place_caret(3); });
  const uint64_t loads = editor.read().loads;

  key(w, "cmd-p");
  wait_for_heads();
  type(w, "#target");
  key(w, "enter");
  const uint64_t target = text.size() - std::string("Target\n").size();
  EXPECT_EQ(editor.read().doc.head(), target);
  EXPECT_EQ(editor.read().page.top_row(), editor.read().doc.row_of(target));
  EXPECT_EQ(editor.read().loads, loads);
  EXPECT_TRUE(w.is_focused(editor.read().focus));
  editor.update([&](Editor& e, EditorContext& cx) { e.go_back(w, cx); });
  EXPECT_EQ(editor.read().doc.head(), 3u);

  key(w, "cmd-p");
  type(w, "outside");
  key(w, "enter");
  app.run_until([&] { return app.windows().size() == 2; }, base::kHangGuardMs);
  ASSERT_EQ(app.windows().size(), 2u);
  EXPECT_EQ(editor.read().path, note);
}

}  // namespace
}  // namespace pennet_editor::view::quick
