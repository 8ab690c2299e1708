// The window's tree as a person meets it in an offscreen window with recording ports and a fake clock:
// which keystrokes reach which listeners from where the focus is, Escape in the window's text fields,
// the strip's banner and notices with their timing, its buttons, and the first folder scan.
#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/input.h"
#include "kit/theme.h"
#include "pennet_editor/state/marked_text.h"
#include "pennet_editor/view/actions.h"
#include "pennet_editor/view/keys.h"
#include "pennet_editor/view/test_support.h"
#include "ui/window.h"

namespace pennet_editor::view {
namespace {

using state::testing::shown;

class RenderTest : public ViewTest {
 protected:
  RenderTest() {
    app.use_manual_executor(clock);
    kit::init(app);
    bind_keys(app);
  }
  ~RenderTest() override {
    if (window_) window_->close();
  }

  ui::Window& open(std::string_view with_marks, std::optional<std::string> path = std::nullopt) {
    const state::Document marked = state::testing::marked(with_marks);
    ui::WindowOptions options = window_options(path);
    options.show = false;
    window_ = &ui::Window::open<Editor>(
        app, options, [&](ui::Window&, ui::Context<Editor>& cx) { return Editor(marked.text(), std::move(path), cx); });
    with(editor(), [&](Editor& e) { e.doc.select(marked.selection()); });
    window_->focus(read().focus);
    window_->draw_if_needed();
    return *window_;
  }
  ui::Entity<Editor> editor() const { return *window_->root<Editor>(); }
  const Editor& read() const { return editor().read(); }
  // Changes the editor as a port or a handler would, then draws the frame that asks for.
  void change(const std::function<void(Editor&)>& fn) {
    editor().update([&](Editor& e, EditorContext& cx) {
      fn(e);
      cx.notify();
    });
    window_->draw_if_needed();
  }
  void key(int key, Qt::KeyboardModifiers mods, const QString& text = {}) {
    QKeyEvent e(QEvent::KeyPress, key, mods, text);
    QCoreApplication::sendEvent(static_cast<QObject*>(window_->qt_content()), &e);
    window_->draw_if_needed();
  }
  bool repaints() {
    const uint64_t before = window_->frame_count();
    window_->draw_if_needed();
    return window_->frame_count() > before;
  }
  // The strip's text in the last frame; empty without a strip.
  std::string strip() const {
    const auto found = window_->inspect_id("strip");
    return found ? found->text : std::string();
  }
  // A left click in the middle of the element with this id.
  void click(std::string_view id) { click_id(*window_, id); }
  // A text field drawn by the sidebar, as the rename field is.
  ui::Entity<kit::TextInput> show_field() {
    const auto field = kit::new_input(app, "Name");
    fakes.sidebar->field = field;
    change([](Editor& e) { e.sidebar().set_shown(true); });
    return field;
  }

  ui::Window* window_ = nullptr;
};

// Editing keys reach the page only while it has the focus; the window's keys work wherever it is.
TEST_F(RenderTest, KeysReachPageListenersOnlyFromThePage) {
  struct Case {
    std::string focus;  // "page", "field" or "none"
    int key;
    Qt::KeyboardModifiers mods;
    bool bolds;        // the page's Bold ran: "**" around the caret
    std::string call;  // the port call the keystroke made, if any
  };
  const Case cases[] = {
      {"page", Qt::Key_B, Qt::ControlModifier, true, ""},
      {"field", Qt::Key_B, Qt::ControlModifier, false, ""},
      {"none", Qt::Key_B, Qt::ControlModifier, false, ""},
      {"page", Qt::Key_N, Qt::ControlModifier, false, "workspace.new_note"},
      {"field", Qt::Key_N, Qt::ControlModifier, false, "workspace.new_note"},
      {"none", Qt::Key_N, Qt::ControlModifier, false, "workspace.new_note"},
      {"field", Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier, false, "sidebar.prompt_open folders"},
      {"none", Qt::Key_BracketLeft, Qt::ControlModifier, false, "workspace.go_back"},
      {"field", Qt::Key_P, Qt::ControlModifier, false, "quick.open"},
  };
  for (const Case& c : cases) {
    open("say ‸");
    const auto field = show_field();
    if (c.focus == "field") window_->focus(field.read().focus_handle());
    if (c.focus == "none") window_->blur();
    window_->draw_if_needed();
    fakes.log->clear();
    key(c.key, c.mods);
    EXPECT_EQ(read().doc.text(), c.bolds ? "say ****" : "say ") << c.focus << " key " << c.key;
    std::vector<std::string> calls;
    for (const auto& entry : *fakes.log)
      if (!entry.ends_with(".render") && !entry.ends_with(".tick")) calls.push_back(entry);
    EXPECT_EQ(calls, c.call.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.call})
        << c.focus << " key " << c.key;
    window_->close();
    window_ = nullptr;
  }
}

// The sidebar's keys flip and show it from anywhere and remember the window.
TEST_F(RenderTest, SidebarKeysFromTheField) {
  open("say ‸");
  const auto field = show_field();
  window_->focus(field.read().focus_handle());
  window_->draw_if_needed();
  key(Qt::Key_2, Qt::ControlModifier, "2");
  EXPECT_TRUE(read().sidebar().shown());
  EXPECT_TRUE(read().sidebar().outline_tab());
  key(Qt::Key_Backslash, Qt::ControlModifier, "\\");
  EXPECT_FALSE(read().sidebar().shown());
  EXPECT_EQ(fakes.calls("workspace.remember_window").size(), 2u);
}

// Escape in a text field cancels a pending rename and nothing else; else it closes quick open. When it
// closed something, the page has the focus again; when nothing was open, the field keeps it.
TEST_F(RenderTest, EscapeInAFieldClosesOneThing) {
  struct Case {
    bool renaming;
    bool quick_open;
    bool quick_open_after;
    bool page_focused_after;
  };
  const Case cases[] = {
      {true, true, true, true},
      {false, true, false, true},
      {false, false, false, false},
  };
  for (const Case& c : cases) {
    open("say ‸");
    const auto field = show_field();
    fakes.sidebar->rename_pending = c.renaming;
    fakes.quick->opened = c.quick_open;
    window_->focus(field.read().focus_handle());
    window_->draw_if_needed();
    key(Qt::Key_Escape, Qt::NoModifier, "\x1b");
    EXPECT_EQ(fakes.calls("sidebar.commit_rename"), std::vector<std::string>{"sidebar.commit_rename cancel"});
    EXPECT_EQ(fakes.quick->opened, c.quick_open_after) << c.renaming << c.quick_open;
    EXPECT_EQ(window_->is_focused(read().focus), c.page_focused_after) << c.renaming << c.quick_open;
    EXPECT_EQ(window_->is_focused(field.read().focus_handle()), !c.page_focused_after);
    window_->close();
    window_ = nullptr;
    fakes.log->clear();
  }
}

TEST_F(RenderTest, ConflictBannerCountsPlaces) {
  EXPECT_EQ(conflict_banner_text(1),
            "The file changed on disk in a place you were also editing. Your text is kept there; everything else "
            "merged in.");
  EXPECT_EQ(conflict_banner_text(3),
            "The file changed on disk in 3 places you were also editing. Your text is kept there; everything else "
            "merged in.");
}

// While conflicts are pending the banner shows, with its two buttons, and no notice.
TEST_F(RenderTest, BannerWhileConflictsArePending) {
  open("say ‸", "/notes/a.md");
  EXPECT_EQ(strip(), "");
  change([&](Editor& e) {
    e.sync->conflicts.resize(3);
    e.notice_strip.show(sync::Outcome::merged(), clock.now());
  });
  EXPECT_EQ(strip(), conflict_banner_text(3) + "Use theirsKeep mine");
  change([&](Editor& e) { e.sync->conflicts.clear(); });
  EXPECT_EQ(strip(), "Updated with changes from disk.");
}

// A click on a banner button settles through the workspace, leaves the caret and gives the page the focus.
TEST_F(RenderTest, BannerButtonsSettleAndRefocusThePage) {
  for (const std::string id : {"use-theirs", "keep-mine"}) {
    open("say‸ more", "/notes/a.md");
    change([&](Editor& e) { e.sync->conflicts.resize(1); });
    window_->blur();
    window_->draw_if_needed();
    click(id);
    EXPECT_EQ(fakes.calls("workspace.use_theirs").size(), id == "use-theirs" ? 1u : 0u);
    EXPECT_EQ(fakes.calls("workspace.keep_mine").size(), id == "keep-mine" ? 1u : 0u);
    EXPECT_EQ(shown(read().doc), "say‸ more");
    EXPECT_TRUE(window_->is_focused(read().focus)) << id;
    window_->close();
    window_ = nullptr;
    fakes.log->clear();
  }
}

// Lets the overlays placed at the end of a frame show in the frame after it.
void settle(ui::Window& w) {
  for (int i = 0; i < 3; ++i) w.draw_if_needed();
}

// The wrap bar sits at its anchor in the page, its four buttons inside its border and padding; a click
// wraps the selection, ends with the after-edit step and leaves the keyboard on the page.
TEST_F(RenderTest, WrapBarAtItsAnchorAndItsClicks) {
  struct Case {
    std::string id;
    std::string after;
  };
  const Case cases[] = {
      {"wrap-bold", "say **word**"},
      {"wrap-italic", "say *word*"},
      {"wrap-strike", "say ~~word~~"},
      {"wrap-code", "say `word`"},
  };
  for (const Case& c : cases) {
    open("# Note\n\nsay \u25CAword\u2038\n");
    settle(*window_);
    ASSERT_TRUE(read().overlays.toolbar_at) << c.id;
    const ui::Point at = *read().overlays.toolbar_at + text_origin(*window_);
    const auto bold = window_->inspect_id("wrap-bold");
    ASSERT_TRUE(bold);
    EXPECT_FLOAT_EQ(bold->bounds.left(), at.x + 5);  // 1 px border, 4 px padding
    EXPECT_FLOAT_EQ(bold->bounds.top(), at.y + 5);
    EXPECT_FLOAT_EQ(bold->bounds.size.width, theme().toolbar.button);
    const uint64_t revision = read().doc.revision();
    click(c.id);
    EXPECT_EQ(read().doc.text(), "# Note\n\n" + c.after + "\n") << c.id;
    EXPECT_NE(read().doc.revision(), revision);
    EXPECT_EQ(read().seen_revision, read().doc.revision()) << "after-edit step";
    EXPECT_TRUE(window_->is_focused(read().focus));
    window_->close();
    window_ = nullptr;
  }
}

// A press on the wrap bar ends there: the page under it never sees it. Here the bar lies over a model's
// panel, where a press on the page starts turning the model.
TEST_F(RenderTest, PressesOnTheWrapBarStopThere) {
  open("![\u25CATriangle\u2038](m.gltf)\n", "/notes/a.md");
  settle(*window_);
  ASSERT_TRUE(read().page.rows() && !read().page.rows()->empty() && read().page.rows()->front().model);
  const ui::Bounds box = read().page.rows()->front().model_box;
  const auto bold = window_->inspect_id("wrap-bold");
  ASSERT_TRUE(bold);
  const ui::Point on_bar{bold->bounds.left() + 4, bold->bounds.top() + 4};
  ASSERT_TRUE(box.contains(on_bar)) << "the bar must lie over the model for the press to mean anything";
  window_->dispatch_mouse_move(on_bar);
  window_->dispatch_mouse_down(on_bar);
  EXPECT_FALSE(read().views.orbit());
  window_->dispatch_mouse_up(on_bar);
  const ui::Point beside{box.left() + 4, on_bar.y};
  window_->dispatch_mouse_move(beside);
  window_->dispatch_mouse_down(beside);
  EXPECT_TRUE(read().views.orbit()) << "a press on the model itself turns it";
  window_->dispatch_mouse_up(beside);
}

// The table buttons stand at their anchors, right of the caret's table, and add a row or a column.
TEST_F(RenderTest, TableButtonsAtTheirAnchorsAndTheirClicks) {
  const std::string table = "| A | B |\n|---|---|\n| 1\u2038 | 2 |\n";
  for (const std::string id : {"table-add-row", "table-add-column"}) {
    open(table);
    settle(*window_);
    ASSERT_TRUE(read().overlays.table_box);
    const ui::Point o = text_origin(*window_);
    const ui::Point row_at = read().overlays.table_box->first + o, column_at = read().overlays.table_box->second + o;
    const auto row = window_->inspect_id("table-add-row");
    const auto column = window_->inspect_id("table-add-column");
    ASSERT_TRUE(row && column);
    EXPECT_EQ(row->bounds.origin, row_at);
    EXPECT_EQ(column->bounds.origin, column_at);
    EXPECT_FLOAT_EQ(row->bounds.size.height, 22);
    EXPECT_EQ(row->text, "+ Row");
    EXPECT_EQ(column->text, "+ Column");
    const std::string before = read().doc.text();
    click(id);
    const std::string& after = read().doc.text();
    const auto lines = std::count(after.begin(), after.end(), '\n');
    const auto pipes = std::count(after.begin(), after.end(), '|');
    if (id == "table-add-row") {
      EXPECT_EQ(lines, 4) << after;
    } else {
      EXPECT_EQ(lines, 3) << after;
      EXPECT_EQ(pipes, 12) << after;
    }
    EXPECT_EQ(read().seen_revision, read().doc.revision());
    EXPECT_TRUE(window_->is_focused(read().focus));
    window_->close();
    window_ = nullptr;
  }
}

// Escape in a field closes the find bar when nothing else is open, and the page takes the focus back.
TEST_F(RenderTest, EscapeClosesTheFindBar) {
  open("say \u2038");
  const auto field = show_field();
  change([](Editor& e) { e.find_bar.open({}, {}, 0); });
  window_->focus(field.read().focus_handle());
  window_->draw_if_needed();
  key(Qt::Key_Escape, Qt::NoModifier, "\x1b");
  EXPECT_FALSE(read().find_bar.is_open());
  EXPECT_TRUE(window_->is_focused(read().focus));
}

// Notices by age: Merged under 3 s, Recovered under 6 s, a Problem until replaced. An outcome stamped
// later than now counts as new.
TEST_F(RenderTest, NoticesShowForTheirTime) {
  struct Case {
    sync::Outcome outcome;
    base::Nanos age;
    std::string shown;
  };
  const Case cases[] = {
      {sync::Outcome::merged(), 2900 * base::kMillisecond, "Updated with changes from disk."},
      {sync::Outcome::merged(), 3000 * base::kMillisecond, ""},
      {sync::Outcome::recovered(), 5900 * base::kMillisecond, "Recovered unsaved writing and merged it with the file."},
      {sync::Outcome::recovered(), 6000 * base::kMillisecond, ""},
      {sync::Outcome::problem("Couldn't save: disk full"), 3600 * base::kSecond, "Couldn't save: disk full"},
      {sync::Outcome::merged(), -5 * base::kSecond, "Updated with changes from disk."},
  };
  open("say ‸");
  for (const Case& c : cases) {
    change([&](Editor& e) { e.notice_strip.show(c.outcome, clock.now().saturating_sub(c.age)); });
    EXPECT_EQ(strip(), c.shown) << c.age;
  }
}

// An idle window loses a timed notice when it expires: one frame is asked for at that moment, none before.
TEST_F(RenderTest, AnIdleWindowLosesTheNoticeAtItsExpiry) {
  open("say ‸");
  window_->blur();  // no caret blinks: the flip timer pending from the focused frame fires once more
  window_->draw_if_needed();
  clock.advance(2 * base::kSecond);
  app.run_due();
  window_->draw_if_needed();
  change([&](Editor& e) { e.notice_strip.show(sync::Outcome::merged(), clock.now()); });
  EXPECT_EQ(strip(), "Updated with changes from disk.");
  clock.advance(2900 * base::kMillisecond);
  app.run_due();
  EXPECT_FALSE(repaints());
  clock.advance(100 * base::kMillisecond);
  app.run_due();
  EXPECT_TRUE(repaints());
  EXPECT_EQ(strip(), "");
  clock.advance(10 * base::kSecond);
  app.run_due();
  EXPECT_FALSE(repaints());
}

// The folder is read at the first frame that shows the Files tab, and only when it has neither a tree
// nor an error.
TEST_F(RenderTest, FirstScanWaitsForTheFilesTab) {
  open("say ‸");
  auto scans = [&] { return fakes.calls("sidebar.rescan").size(); };
  change([](Editor& e) { e.sidebar().list(FolderView("/notes")); });
  EXPECT_EQ(scans(), 0u);
  change([](Editor& e) {
    e.sidebar().set_shown(true);
    e.sidebar().set_outline_tab(true);
  });
  EXPECT_EQ(scans(), 0u);
  editor().update([&](Editor& e, EditorContext& cx) { handle(e, pennet_editor::ShowFiles{}, *window_, cx); });
  EXPECT_EQ(scans(), 0u) << "not before the frame";
  window_->draw_if_needed();
  EXPECT_EQ(scans(), 1u);
  change([](Editor& e) { e.sidebar().take_scan("/notes", base::fail("gone"), e.path); });
  EXPECT_EQ(scans(), 1u);
  change([](Editor& e) { e.sidebar().take_scan("/notes", pennet_doc::Tree{}, e.path); });
  EXPECT_EQ(scans(), 1u);
}

// The window follows an untitled note's first heading, and a file's name otherwise.
TEST_F(RenderTest, WindowTitle) {
  open("# ‸\n\n# Later\n");
  EXPECT_EQ(window_->title(), "New note");
  key(Qt::Key_P, Qt::ShiftModifier, "P");
  EXPECT_EQ(window_->title(), "P");
  window_->close();
  open("# Plans‸\n", "/notes/plans.md");
  EXPECT_EQ(window_->title(), "plans.md");
  change([](Editor& e) { e.path = "/notes/renamed.md"; });
  EXPECT_EQ(window_->title(), "renamed.md") << "a renamed note's window takes the new name";
  change([](Editor& e) { e.path.reset(); });
  EXPECT_EQ(window_->title(), "Plans") << "without a file, the heading again";
}

}  // namespace
}  // namespace pennet_editor::view
