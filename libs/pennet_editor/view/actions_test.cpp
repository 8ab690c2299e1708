// The editor action handlers on an offscreen editor window, with recording ports, a fake clock and an
// in-memory clipboard: what each does to the note, the editor's state, the clipboard and the ports, and
// which of them end with the after-edit step.
#include "pennet_editor/view/actions.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pennet_doc/slash.h"
#include "pennet_editor/state/marked_text.h"
#include "pennet_editor/view/test_support.h"
#include "ui/clipboard.h"
#include "ui/window.h"

namespace pennet_editor::view {
namespace {

using state::testing::shown;

class ActionsTest : public ViewTest {
 protected:
  ActionsTest() { ui::Clipboard::set(app, std::make_unique<ui::InMemoryClipboard>()); }

  // An editor window on the text, with the selection written in it (in the notation of marked_text.h).
  ui::Window& open(std::string_view with_marks, std::optional<std::string> path = std::nullopt) {
    const state::Document marked = state::testing::marked(with_marks);
    ui::WindowOptions options = window_options(path);
    options.show = false;
    ui::Window& w = ui::Window::open<Editor>(
        app, options, [&](ui::Window&, ui::Context<Editor>& cx) { return Editor(marked.text(), std::move(path), cx); });
    with(editor(w), [&](Editor& e) { e.doc.select(marked.selection()); });
    // The first frame places the overlays and so asks for one more; the window settles after it.
    for (int i = 0; i < 3 && w.frame_count() == uint64_t(i); ++i) w.draw_if_needed();
    return w;
  }
  static ui::Entity<Editor> editor(ui::Window& w) { return *w.root<Editor>(); }

  // Runs the action's handler inside an update of the window's editor, as its listener does.
  template <class A>
  void run(ui::Window& w, A action) {
    editor(w).update([&](Editor& e, EditorContext& cx) { handle(e, action, w, cx); });
  }
  // The same for an action value of any handled type, for tables of cases.
  void run(ui::Window& w, const ui::Action& action) {
#define PENNET_EDITOR_RUN(Name) \
  if (const auto* a = action.as<::pennet_editor::Name>()) return run(w, *a);
    PENNET_EDITOR_HANDLED_ACTIONS(PENNET_EDITOR_RUN)
#undef PENNET_EDITOR_RUN
    FAIL() << action.name() << " has no handler here";
  }
  // Whether the window was asked for a frame since the last one.
  static bool repaints(ui::Window& w) {
    const uint64_t before = w.frame_count();
    w.draw_if_needed();
    return w.frame_count() > before;
  }
  const Editor& read(ui::Window& w) { return editor(w).read(); }
  ui::Clipboard& clipboard() { return ui::Clipboard::get(app); }
};

// Undo with nothing to undo changes no text, so nothing is stamped: the revision, the edit time, the file
// sync's unsaved-edit time and the marks of lines changed while away stay. The rest of the step still
// runs: the caret is revealed, the goal x goes, the slash menu opens for the "/" at the caret, a frame.
TEST_F(ActionsTest, UndoWithNothingToUndoStampsNothingYetRefreshes) {
  ui::Window& w = open("/h‸", "/notes/a.md");
  const base::Instant earlier = clock.now();
  with(editor(w), [&](Editor& e) {
    e.edited_at = earlier;
    e.sync->changed_at = earlier;
    e.page.mark_changed({0, 2});
    e.page.set_goal_x(40);
  });
  clock.advance(5 * base::kSecond);
  run(w, Undo{});
  const Editor& e = read(w);
  EXPECT_EQ(e.doc.revision(), 0u);
  EXPECT_EQ(e.seen_revision, 0u);
  EXPECT_EQ(e.edited_at, earlier);
  EXPECT_EQ(e.sync->changed_at, earlier);
  EXPECT_EQ(e.page.changed_lines().size(), 1u);
  EXPECT_TRUE(e.page.reveal_asked());
  EXPECT_FALSE(e.page.goal_x());
  EXPECT_EQ(e.slash_menu.query(), "h");
  EXPECT_EQ(e.slash_menu.start(), 0u);
  EXPECT_TRUE(repaints(w));
}

// An edit moves the revision: the step records it, stamps now as the edit time in the editor and in the
// file sync, and drops the changed-line marks.
TEST_F(ActionsTest, AnEditIsStamped) {
  ui::Window& w = open("ab‸", "/notes/a.md");
  with(editor(w), [&](Editor& e) { e.page.mark_changed({0, 2}); });
  clock.advance(5 * base::kSecond);
  run(w, Backspace{});
  const Editor& e = read(w);
  EXPECT_EQ(e.doc.text(), "a");
  EXPECT_NE(e.seen_revision, 0u);
  EXPECT_EQ(e.seen_revision, e.doc.revision());
  EXPECT_EQ(e.edited_at, clock.now());
  EXPECT_EQ(e.sync->changed_at, clock.now());
  EXPECT_TRUE(e.page.changed_lines().empty());
  EXPECT_TRUE(repaints(w));
}

// After a merged outside change the tick records the revision without stamping an edit: no edit time, no
// unsaved-edit time, the changed-line marks stay; the caret is revealed and a frame asked. With the
// revision unmoved it does nothing.
TEST_F(ActionsTest, OutsideChangeRecordsTheRevisionOnly) {
  ui::Window& w = open("one‸", "/notes/a.md");
  editor(w).update([&](Editor& e, EditorContext& cx) {
    e.page.mark_changed({0, 3});
    e.after_outside_change(cx);
    EXPECT_FALSE(e.page.reveal_asked()) << "the revision did not move";
    e.doc.apply_external({state::Edit{3, 3, " two"}});
    e.after_outside_change(cx);
  });
  const Editor& e = read(w);
  EXPECT_EQ(e.seen_revision, e.doc.revision());
  EXPECT_FALSE(e.edited_at);
  EXPECT_FALSE(e.sync->changed_at);
  EXPECT_EQ(e.page.changed_lines().size(), 1u);
  EXPECT_TRUE(e.page.reveal_asked());
  EXPECT_TRUE(repaints(w));
}

// Enter with a slash query that matches applies the highlighted command in place of "/query" and adds no
// line; with no command matching it is an ordinary Enter.
TEST_F(ActionsTest, EnterAppliesAMatchingSlashCommand) {
  ui::Window& w = open("/h‸");
  editor(w).update([](Editor& e, EditorContext&) { e.refresh_slash(); });
  ASSERT_EQ(read(w).slash_menu.query(), "h");
  const auto [text, caret] = pennet_doc::slash::matching("h").front()->expand("/h");
  run(w, Enter{});
  EXPECT_EQ(read(w).doc.text(), text);
  EXPECT_EQ(read(w).doc.head(), caret);
  EXPECT_FALSE(read(w).slash_menu.query());

  ui::Window& none = open("/zzqq‸");
  editor(none).update([](Editor& e, EditorContext&) { e.refresh_slash(); });
  ASSERT_EQ(read(none).slash_menu.query(), "zzqq");
  state::Document plain("/zzqq");
  plain.place_caret(5);
  plain.enter();
  run(none, Enter{});
  EXPECT_EQ(shown(read(none).doc), shown(plain));
}

// In a CRLF note a command whose caret mark follows a line break puts the caret exactly at the mark.
TEST_F(ActionsTest, SlashCaretInACrlfNote) {
  ui::Window& w = open("x\r\n\r\n/math‸");
  editor(w).update([](Editor& e, EditorContext&) { e.refresh_slash(); });
  ASSERT_EQ(pennet_doc::slash::matching(*read(w).slash_menu.query()).front()->title, "Math");
  run(w, Enter{});
  EXPECT_EQ(shown(read(w).doc), "x\r\n\r\n$$\r\n‸\r\n$$\r\n");
}

// Tab applies the slash command as Enter does; Shift-Tab never goes to the menu: it outdents, and the
// refresh after it finds the query at its new place.
TEST_F(ActionsTest, TabAppliesTheSlashCommandShiftTabOutdents) {
  ui::Window& w = open("- a\n  - /h‸");
  editor(w).update([](Editor& e, EditorContext&) { e.refresh_slash(); });
  ASSERT_TRUE(read(w).slash_menu.query());
  state::Document outdented("- a\n  - /h");
  outdented.place_caret(10);
  outdented.indent(true);
  run(w, Outdent{});
  EXPECT_EQ(shown(read(w).doc), shown(outdented));
  EXPECT_EQ(read(w).slash_menu.query(), "h");
  EXPECT_EQ(read(w).slash_menu.start(), outdented.head() - 2);

  run(w, Indent{});
  EXPECT_FALSE(read(w).slash_menu.query());
  EXPECT_EQ(read(w).doc.text(), "- a\n- " + pennet_doc::slash::matching("h").front()->expand("").first);
}

// The caret actions: arrows collapse a selection or step, the document edges, select-all.
TEST_F(ActionsTest, CaretActions) {
  struct Case {
    const char* name;
    const char* before;
    ui::Action action;
    const char* after;
  };
  const Case cases[] = {
      {"MoveLeft", "a◊bc‸d", ui::Action::of(MoveLeft{}), "a‸bcd"},
      {"MoveRight", "a‸bc◊d", ui::Action::of(MoveRight{}), "abc‸d"},
      {"SelectRight", "a◊bc‸d", ui::Action::of(SelectRight{}), "a◊bcd‸"},
      {"WordRight", "a◊b‸c de", ui::Action::of(WordRight{}), "abc‸ de"},
      {"SelectWordLeft", "ab de◊f‸", ui::Action::of(SelectWordLeft{}), "ab ‸de◊f"},
      {"DocStart", "# T\n\nx‸y\n", ui::Action::of(DocStart{}), "# ‸T\n\nxy\n"},
      {"SelectDocEnd", "# T\n\n◊x‸y\n\n", ui::Action::of(SelectDocEnd{}), "# T\n\n◊xy‸\n\n"},
      {"SelectAll", "# T\n\npa‸ra\n\n", ui::Action::of(SelectAll{}), "# ◊T\n\npara‸\n\n"},
  };
  for (const Case& c : cases) {
    ui::Window& w = open(c.before);
    run(w, c.action);
    EXPECT_EQ(shown(read(w).doc), c.after) << c.name;
    EXPECT_TRUE(read(w).page.reveal_asked()) << c.name;
    EXPECT_EQ(read(w).doc.revision(), 0u) << c.name;
  }
}

// Copy puts the note's own bytes on the clipboard, CRLF included, and asks no frame; with nothing
// selected it leaves the clipboard alone.
TEST_F(ActionsTest, Copy) {
  ui::Window& w = open("one\r\n◊two\r\nthree‸\r\n");
  run(w, Copy{});
  EXPECT_EQ(clipboard().read().text, "two\r\nthree");
  EXPECT_FALSE(repaints(w));

  clipboard().write_text("kept");
  ui::Window& empty = open("one‸");
  run(empty, Copy{});
  EXPECT_EQ(clipboard().read().text, "kept");
}

// Cut with nothing selected does nothing, the clipboard included. With a selection it copies it and
// removes exactly that, also while a composition is marked elsewhere: the marked text stays and nothing
// is marked any more.
TEST_F(ActionsTest, CutRemovesExactlyTheCopiedText) {
  clipboard().write_text("kept");
  ui::Window& none = open("hello‸ world");
  run(none, Cut{});
  EXPECT_EQ(clipboard().read().text, "kept");
  EXPECT_EQ(read(none).doc.text(), "hello world");
  EXPECT_EQ(read(none).doc.revision(), 0u);

  ui::Window& w = open("◊hello‸ world");
  with(editor(w), [](Editor& e) { e.doc.set_marked(pennet_doc::Range{6, 11}); });
  run(w, Cut{});
  EXPECT_EQ(clipboard().read().text, "hello");
  EXPECT_EQ(shown(read(w).doc), "‸ world");
  EXPECT_FALSE(read(w).doc.marked());
  EXPECT_EQ(read(w).seen_revision, read(w).doc.revision());
  // One step, which undo takes back whole.
  run(w, Undo{});
  EXPECT_EQ(read(w).doc.text(), "hello world");
}

// Paste types the clipboard's text in the note's line ending; an empty clipboard, or one holding no
// text, does nothing at all.
TEST_F(ActionsTest, Paste) {
  ui::Window& w = open("a\r\n◊b‸");
  clipboard().write_text("x\ny");
  run(w, Paste{});
  EXPECT_EQ(shown(read(w).doc), "a\r\nx\r\ny‸");

  ui::Window& empty = open("◊ab‸");
  ui::Clipboard::set(app, std::make_unique<ui::InMemoryClipboard>());
  run(empty, Paste{});
  clipboard().write_text("");
  run(empty, Paste{});
  EXPECT_EQ(shown(read(empty).doc), "◊ab‸");
  EXPECT_EQ(read(empty).doc.revision(), 0u);
  EXPECT_FALSE(repaints(empty));
}

// Save without a file writes nothing and calls no port, but repaints. With one, the unsaved-edit time is
// now and the save forced; an outcome replaces the one shown, stamped; none leaves it.
TEST_F(ActionsTest, Save) {
  ui::Window& untitled = open("text‸");
  run(untitled, Save{});
  EXPECT_TRUE(fakes.calls("workspace.").empty());
  EXPECT_TRUE(repaints(untitled));

  ui::Window& w = open("text‸", "/notes/a.md");
  const base::Instant opened = clock.now();
  with(editor(w), [&](Editor& e) { e.status.emplace(sync::Outcome::merged(), opened); });
  clock.advance(2 * base::kSecond);
  run(w, Save{});
  EXPECT_EQ(fakes.calls("workspace.autosave"), std::vector<std::string>{"workspace.autosave forced"});
  EXPECT_EQ(read(w).sync->changed_at, clock.now());
  EXPECT_EQ(read(w).status, std::make_optional(std::make_pair(sync::Outcome::merged(), opened)));

  fakes.workspace->saved = sync::Outcome::problem("Couldn't save: disk full");
  clock.advance(base::kSecond);
  run(w, Save{});
  EXPECT_EQ(read(w).status, std::make_optional(std::make_pair(*fakes.workspace->saved, clock.now())));
  EXPECT_TRUE(repaints(w));
}

// Block styles restyle the caret's block and give the page the keyboard focus back, from a toolbar
// control say.
TEST_F(ActionsTest, BlockStylesRefocusThePage) {
  ui::Window& w = open("Title‸\n");
  const ui::FocusHandle toolbar = app.focus_handle();
  w.focus(toolbar);
  run(w, StyleHeading2{});
  EXPECT_EQ(read(w).doc.text(), "## Title\n");
  EXPECT_TRUE(read(w).focus.is_focused(w));
  EXPECT_TRUE(read(w).page.reveal_asked());
  run(w, StyleHeading2{});
  EXPECT_EQ(read(w).doc.text(), "Title\n") << "the same style again is plain text";
  run(w, NumberedList{});
  EXPECT_EQ(read(w).doc.text(), "1. Title\n");
}

// The sidebar actions set the flags, record the window once and repaint; ToggleSidebar keeps the tab.
TEST_F(ActionsTest, SidebarActions) {
  ui::Window& w = open("x‸");
  run(w, ShowOutline{});
  EXPECT_TRUE(read(w).sidebar);
  EXPECT_TRUE(read(w).outline_tab);
  EXPECT_EQ(fakes.calls("workspace.remember_window").size(), 1u);
  EXPECT_TRUE(repaints(w));
  run(w, ToggleSidebar{});
  EXPECT_FALSE(read(w).sidebar);
  EXPECT_TRUE(read(w).outline_tab);
  run(w, ShowFiles{});
  EXPECT_TRUE(read(w).sidebar);
  EXPECT_FALSE(read(w).outline_tab);
  EXPECT_EQ(fakes.calls("workspace.remember_window").size(), 3u);
}

// The note and window actions that belong to the workspace, the sidebar and quick open are calls on
// their ports, and nothing else.
TEST_F(ActionsTest, NeighbourActionsCallTheirPorts) {
  const std::pair<ui::Action, const char*> cases[] = {
      {ui::Action::of(NewNote{}), "workspace.new_note"},
      {ui::Action::of(GoBack{}), "workspace.go_back"},
      {ui::Action::of(GoForward{}), "workspace.go_forward"},
      {ui::Action::of(ToggleFormat{}), "workspace.toggle_format"},
      {ui::Action::of(Open{}), "sidebar.prompt_open files"},
      {ui::Action::of(OpenFolder{}), "sidebar.prompt_open folders"},
      {ui::Action::of(pennet_editor::QuickOpen{}), "quick.open"},
  };
  ui::Window& w = open("x‸");
  for (const auto& [action, call] : cases) {
    fakes.log->clear();
    run(w, action);
    EXPECT_EQ(*fakes.log, std::vector<std::string>{call});
  }
  EXPECT_EQ(read(w).doc.revision(), 0u);
}

}  // namespace
}  // namespace pennet_editor::view
