// The file operations through the sidebar's own elements in offscreen editor windows: the row menu on a
// right press, the rename field by double click and keys, the folder switch's menu, drags onto folder
// rows and the Files area, and the open rows — driven with synthetic events, files read back.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/fs.h"
#include "base/test_files.h"
#include "kit/input.h"
#include "pennet_editor/view/files.h"
#include "pennet_editor/view/files/ops.h"
#include "pennet_editor/view/store.h"
#include "pennet_editor/view/test_support.h"
#include "ui/desktop.h"
#include "ui/keymap.h"
#include "ui/window.h"

namespace pennet_editor::view {
namespace {

using base::test_files::contents;

// Drives the sidebar's file operations end to end: tests write notes to disk, open a window on
// them, send input at coordinates taken from the drawn elements, then check both the editor's
// state and the files. The window, the editor handle and the last drag ghost are shared by the
// helpers, so open_on has to run before any helper that draws, clicks, types or drags. Positions
// come from the inspector, so a redraw is needed after state changes and a rescan after files
// move.
class OpsWindowTest : public WorkspaceTest {
 protected:
  OpsWindowTest() {
    kit::bind_input_keys(app);
    ui::Desktop::install(desktop);
    // Starts from the services already registered and replaces only the sidebar, so the rest stay
    // as the base fixture set them.
    Services s = services(app);
    s.sidebar = files::make_sidebar();
    app.set_global(std::move(s));
  }
  ~OpsWindowTest() override {
    // Walks a copy of the list, so the loop stays valid if closing a window changes the app's own
    // list.
    for (ui::Window* w : std::vector<ui::Window*>(app.windows())) w->close();
  }

  // Creates the parent first, so a name such as "sub/other.md" also makes the sub folder. The
  // checks are EXPECT because ASSERT cannot be used in a function that returns a value.
  std::string note(const std::string& name, const std::string& text) {
    const std::string path = base::fs::join(notes, name);
    EXPECT_TRUE(base::fs::create_dirs(base::fs::parent(path)));
    EXPECT_TRUE(base::fs::atomic_write(path, text));
    return path;
  }
  // A hidden editor window on the note with the notes folder listed in its sidebar.
  ui::Window& open_on(const std::optional<std::string>& path, std::string text = "# ") {
    ui::Window& w = open_window(path ? contents(*path) : std::move(text), path);
    window = &w;
    editor = *w.root<Editor>();
    editor.update([&](Editor& e, EditorContext& cx) { e.show_folder(notes, w, cx); });
    listed();
    return w;
  }
  // Rescans and waits until the rows are there, then draws.
  void listed() {
    editor.update([&](Editor& e, EditorContext& cx) { e.rescan(cx); });
    // A timeout fails the test but returns only from this helper, skipping the draw; the calling
    // test carries on.
    ASSERT_TRUE(app.run_until([&] { return editor.read().folder && editor.read().folder->tree && !editor.read().folder->scanning; }, 10000));
    draw(*window);
  }
  // The centre of the first row whose text starts with `text`.
  ui::Point row(std::string_view text) {
    // Matches by prefix and takes the first hit, so "Plan" finds a row titled "Plan" but not
    // "Other plan".
    for (const auto& e : window->inspector())
      if (e.id.starts_with("tree-line") && e.text.starts_with(text))
        return {e.bounds.origin.x + e.bounds.size.width / 2, e.bounds.origin.y + e.bounds.size.height / 2};
    ADD_FAILURE() << "no row " << text;
    return {};
  }
  ui::Point centre(std::string_view id) {
    const auto e = window->inspect_id(id);
    EXPECT_TRUE(e) << id;
    return e ? ui::Point{e->bounds.origin.x + e->bounds.size.width / 2, e->bounds.origin.y + e->bounds.size.height / 2}
             : ui::Point{};
  }
  // One call is one press and release carrying the given count; a double click takes two calls,
  // with count 1 and then 2.
  void click(ui::Point p, int count = 1, ui::MouseButton button = ui::MouseButton::Left) {
    window->dispatch_mouse_move(p);
    window->dispatch_mouse_event(ui::MouseDownEvent{button, p, {}, count});
    window->dispatch_mouse_event(ui::MouseUpEvent{button, p, {}, count});
    draw(*window);
  }
  void key(std::string_view stroke, std::string_view text = "") {
    // The stroke must parse, since the result is dereferenced unchecked.
    window->dispatch_keystroke(*ui::Keystroke::parse(stroke), text);
    // The condition is never true, so this runs the app's loop for the whole short timeout and
    // lets work queued by the key finish before drawing.
    app.run_until([] { return false; }, 10);
    draw(*window);
  }
  void drag(ui::Point from, ui::Point to) {
    window->dispatch_mouse_move(from);
    window->dispatch_mouse_down(from);
    // A first move of 12 to the side with the button held begins the drag before the pointer goes
    // to its target.
    window->dispatch_mouse_event(ui::MouseMoveEvent{{from.x + 12, from.y}, ui::MouseButton::Left, {}});
    draw(*window);
    window->dispatch_mouse_event(ui::MouseMoveEvent{to, ui::MouseButton::Left, {}});
    draw(*window);
    // Read before the release, while the drag is still in progress.
    ghost = window->inspect_id("drag-ghost");
    window->dispatch_mouse_up(to);
    draw(*window);
  }

  std::shared_ptr<ui::FakeDesktop> desktop = std::make_shared<ui::FakeDesktop>();
  ui::Window* window = nullptr;
  std::optional<ui::InspectedElement> ghost;
};

TEST_F(OpsWindowTest, RightPressOpensTheRowMenuAtThePointer) {
  const std::string plan = note("plan.md", "# Plan\n");
  open_on(std::nullopt);
  const ui::Point at = row("Plan");
  window->dispatch_mouse_move(at);
  // Only the press is sent, so the menu has to open without waiting for the release.
  window->dispatch_mouse_event(ui::MouseDownEvent{ui::MouseButton::Right, at, {}, 1});
  draw(*window);
  ASSERT_TRUE(editor.read().menu);
  EXPECT_EQ(editor.read().menu->origin, at);
  EXPECT_EQ(editor.read().menu->width, 220);
  EXPECT_EQ(editor.read().menu->entries.size(), 7u);
  // Entries count from zero: index 4 is the fifth of the seven and reveals the note in the
  // desktop's file manager.
  editor.update([&](Editor& e, EditorContext& cx) { e.choose_menu_item(4, std::nullopt, *window, cx); });
  EXPECT_EQ(desktop->revealed, std::vector<std::filesystem::path>{plan});
}

TEST_F(OpsWindowTest, DoubleClickOpensTheNoteAndRenamesItByKeys) {
  const std::string plan = note("plan.md", "# Plan\n");
  open_on(std::nullopt);
  const ui::Point at = row("Plan");
  click(at, 1);
  click(at, 2);
  ASSERT_TRUE(app.run_until([&] { return editor.read().path == plan; }, 10000));
  draw(*window);
  ASSERT_TRUE(editor.read().rename);
  EXPECT_EQ(editor.read().rename->input.read().text(), "plan");
  // The field holds the name without ".md" and all four characters are selected, so the first
  // typed letter replaces "plan" and the result is "ideas".
  EXPECT_EQ(editor.read().rename->input.read().selection(), (kit::TextRange{0, 4}));
  for (char c : std::string("ideas")) key(std::string(1, c), std::string(1, c));
  key("enter");
  const std::string ideas = base::fs::join(notes, "ideas.md");
  EXPECT_EQ(contents(ideas), "# Plan\n");
  EXPECT_EQ(editor.read().path, ideas);
  EXPECT_FALSE(editor.read().rename);
  EXPECT_FALSE(editor.read().auto_named);
}

TEST_F(OpsWindowTest, EscapeDropsTheRename) {
  const std::string plan = note("plan.md", "# Plan\n");
  open_on(plan);
  editor.update([&](Editor& e, EditorContext& cx) { e.start_rename(plan, *window, cx); });
  draw(*window);
  key("x", "x");
  key("escape");
  EXPECT_FALSE(editor.read().rename);
  EXPECT_TRUE(base::fs::exists(plan));
  // Leaving the rename field hands the keyboard focus back to the editor.
  EXPECT_TRUE(editor.read().focused(*window));
}

TEST_F(OpsWindowTest, DragsMoveNotes) {
  const std::string plan = note("plan.md", "# Plan\n");
  note("sub/other.md", "# Other\n");
  open_on(plan);
  drag(row("Plan"), row("sub"));
  ASSERT_TRUE(ghost);
  EXPECT_EQ(ghost->text, "Plan");
  const std::string moved = base::fs::join(notes, "sub/plan.md");
  EXPECT_EQ(contents(moved), "# Plan\n");
  EXPECT_EQ(editor.read().path, moved);
  // The target folder is opened by the drop, which keeps the moved note's row visible for the next
  // drag.
  EXPECT_TRUE(editor.read().folder->expanded.count(base::fs::join(notes, "sub")));
  listed();
  // Onto the free space of the Files area: back into the sidebar's folder.
  const auto files = window->inspect_id("files");
  ASSERT_TRUE(files);
  // A point 10 above the area's bottom edge, below the few rows listed.
  drag(row("Plan"), {files->bounds.origin.x + 20, files->bounds.origin.y + files->bounds.size.height - 10});
  EXPECT_EQ(contents(plan), "# Plan\n");
  EXPECT_EQ(editor.read().path, plan);
  listed();
  // Onto another note's row: the sidebar's folder, where it is already: nothing.
  drag(row("Plan"), row("Other"));
  EXPECT_EQ(contents(plan), "# Plan\n");
  EXPECT_FALSE(editor.read().status);
}

TEST_F(OpsWindowTest, AClashOnDropIsReported) {
  const std::string plan = note("plan.md", "# Plan\n");
  note("sub/plan.md", "# Other plan\n");
  open_on(std::nullopt);
  // The two files differ in content, so the check on plan.md below shows the dragged note was left
  // in place unchanged.
  drag(row("Plan"), row("sub"));
  ASSERT_TRUE(editor.read().status);
  EXPECT_EQ(editor.read().status->first.message, "~/Documents/Pennet/sub already has a file called plan.md.");
  EXPECT_EQ(contents(plan), "# Plan\n");
}

TEST_F(OpsWindowTest, FolderSwitchAndOpenRows) {
  note("plan.md", "# Plan\n");
  open_on(std::nullopt);
  click(centre("folder-switch"));
  ASSERT_TRUE(editor.read().menu);
  EXPECT_EQ(editor.read().menu->width, 290);
  EXPECT_EQ(editor.read().menu->entries.front().label, "Folders");
  // Without a folder: the Open Folder row asks for a folder.
  with(editor, [](Editor& e) { e.folder.reset(); e.menu.reset(); });
  draw(*window);
  click(centre("open-folder"));
  ASSERT_EQ(desktop->prompts.size(), 1u);
  EXPECT_TRUE(desktop->prompts[0].options.directories);
}

}  // namespace
}  // namespace pennet_editor::view
