// The workspace port over real files: the tick's naming and file sync, leaving a note, following a move
// across windows, and the Store's window bookkeeping, on an offscreen App with a fake clock and HOME and
// the support folder in temporary folders.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/fs.h"
#include "base/test_files.h"
#include "pennet_doc/draft.h"
#include "pennet_editor/view/store.h"
#include "pennet_editor/view/test_support.h"
#include "ui/desktop.h"
#include "ui/window.h"

namespace pennet_editor::view {
namespace {

using base::test_files::contents;
using base::test_files::names;

// A new note gets its file at the first pause of 0.9 s once it holds more than white space and '#': named
// from its title, untitled.md without one, the next free name when taken.
TEST_F(WorkspaceTest, NamingANewNote) {
  struct Case {
    std::string text;
    std::vector<std::string> files;  // the folder afterwards
  };
  for (const Case& c : std::vector<Case>{
           {"# ", {}},
           {"#  \n\n# \n", {}},
           {"# \n\nA body line\n", {"untitled.md"}},
           {"# Plans\n", {"plans.md", "untitled.md"}},
           {"# Plans\n\nagain\n", {"plans-2.md", "plans.md", "untitled.md"}},
       }) {
    SCOPED_TRACE(c.text);
    auto editor = untitled(c.text);
    edit(editor, 0, 0, "");  // a typing pause starts now
    clock.advance(800 * base::kMillisecond);
    tick(editor);
    EXPECT_FALSE(path_of(editor)) << "named before the pause";
    run_ticks(editor, 1);
    EXPECT_EQ(names(notes), c.files);
    if (c.files.empty()) continue;
    const auto path = path_of(editor);
    ASSERT_TRUE(path);
    EXPECT_EQ(contents(*path), c.text);
    with(editor, [&](Editor& e) {
      ASSERT_TRUE(e.sync);
      EXPECT_EQ(e.sync->base, c.text);
      EXPECT_FALSE(e.new_in);
    });
    EXPECT_EQ(store::session(app).recent_files.front(), *path);
    EXPECT_NE(session_json().find(*path), std::string::npos);
  }
}

// A note named from its title follows the title once what is on disk is the text, never while unsaved.
TEST_F(WorkspaceTest, RenameAfterTheTitleOnlyWhenSaved) {
  auto editor = untitled("# \n\nbody\n");
  run_ticks(editor, 1);
  ASSERT_EQ(path_of(editor), notes + "/untitled.md");
  edit(editor, 2, 2, "Plans");
  // The pause for naming has passed but the save has not happened yet (it waits a whole second).
  clock.advance(950 * base::kMillisecond);
  tick(editor);
  EXPECT_EQ(path_of(editor), notes + "/untitled.md");
  run_ticks(editor, 0.5);  // the save, then the rename on the tick after it
  EXPECT_EQ(path_of(editor), notes + "/plans.md");
  EXPECT_EQ(names(notes), std::vector<std::string>{"plans.md"});
  EXPECT_EQ(contents(notes + "/plans.md"), "# Plans\n\nbody\n");
  with(editor, [&](Editor& e) { EXPECT_EQ(e.sync->path, notes + "/plans.md"); });
  EXPECT_EQ(store::session(app).recent_files.front(), notes + "/plans.md");
}

// A file another program makes at the chosen name just before the rename stays as it is; the note takes
// the next free name.
TEST_F(WorkspaceTest, NameTakenJustBeforeTheRename) {
  auto editor = untitled("# Ideas\n");
  run_ticks(editor, 1);
  ASSERT_EQ(path_of(editor), notes + "/ideas.md");
  edit(editor, 2, 7, "Plans");
  run_ticks(editor, 1);  // saved
  editor.update([&](Editor& e, ui::Context<Editor>& cx) {
    e.rename_after_title(cx, [&, done = false](const std::string& target) mutable {
      if (!std::exchange(done, true)) {
        ASSERT_TRUE(base::fs::atomic_write(target, "theirs\n"));
      }
    });
  });
  EXPECT_EQ(contents(notes + "/plans.md"), "theirs\n");
  EXPECT_EQ(path_of(editor), notes + "/plans-2.md");
  EXPECT_EQ(contents(notes + "/plans-2.md"), "# Plans\n");
}

// A folder that cannot be made leaves the note untitled with the reason shown; the next tick tries again.
TEST_F(WorkspaceTest, FailedCreationIsShown) {
  auto editor = untitled("# Plans\n");
  const std::string blocked = home.write("blocked", "");
  with(editor, [&](Editor& e) { e.new_in = blocked + "/sub"; });
  run_ticks(editor, 1);
  with(editor, [&](Editor& e) {
    EXPECT_FALSE(e.path);
    ASSERT_TRUE(e.status);
    EXPECT_EQ(e.status->first.kind, sync::Outcome::Kind::Problem);
    EXPECT_TRUE(e.status->first.message.starts_with("Couldn't make the note's file: ")) << e.status->first.message;
    e.new_in = notes;
  });
  run_ticks(editor, 0.25);
  EXPECT_EQ(path_of(editor), notes + "/plans.md");
}

// The sidebar's folder is re-read on ticks 20, 40, … while the Files tab shows, and on every tick while
// its first listing is missing; not on the Outline tab nor with the sidebar hidden.
TEST_F(WorkspaceTest, TickRescans) {
  struct Case {
    const char* name;
    bool shown;
    bool outline;
    bool listed;
    size_t rescans;  // in 40 ticks
  };
  for (const Case& c : std::vector<Case>{
           {"files tab", true, false, true, 2},
           {"first listing missing", true, false, false, 40},
           {"outline tab", true, true, false, 0},
           {"hidden", false, false, false, 0},
       }) {
    SCOPED_TRACE(c.name);
    auto editor = make("text\n");
    with(editor, [&](Editor& e) {
      e.sidebar = c.shown;
      e.outline_tab = c.outline;
      e.folder.emplace();
      e.folder->path = notes;
      if (c.listed) e.folder->tree.emplace();
    });
    fakes.log->clear();
    for (int i = 0; i < 40; ++i) tick(editor);
    EXPECT_EQ(fakes.calls("sidebar.rescan").size(), c.rescans);
  }
}

// An outside change merged by the tick moves the view along but not the edit time.
TEST_F(WorkspaceTest, TickMergesOutsideChanges) {
  const std::string file = home.write("Documents/Pennet/a.md", "one\ntwo\n");
  auto editor = make("one\ntwo\n", file);
  ASSERT_TRUE(base::fs::atomic_write(file, "one\ntwo\nthree\n"));
  run_ticks(editor, 1);
  with(editor, [&](Editor& e) {
    EXPECT_EQ(e.doc.text(), "one\ntwo\nthree\n");
    EXPECT_EQ(e.seen_revision, e.doc.revision());
    EXPECT_FALSE(e.edited_at);
    ASSERT_TRUE(e.status);
    EXPECT_EQ(e.status->first, sync::Outcome::merged());
  });
}

// A save problem shown in the strip ends with the next successful save of the note; a problem that is not
// about saving stays.
TEST_F(WorkspaceTest, ASuccessfulSaveEndsTheSaveProblem) {
  const std::string file = home.write("Documents/Pennet/a.md", "one\n");
  auto editor = make("one\n", file);
  edit(editor, 4, 4, "two\n");
  ASSERT_TRUE(base::fs::remove_file(file));
  run_ticks(editor, 2);
  with(editor, [&](Editor& e) {
    ASSERT_TRUE(e.status);
    EXPECT_TRUE(sync::about_saving(e.status->first)) << e.status->first.message;
  });
  home.write("Documents/Pennet/a.md", "one\n");
  run_ticks(editor, 1.5);
  EXPECT_EQ(contents(file), "one\ntwo\n");
  with(editor, [&](Editor& e) { EXPECT_FALSE(e.status) << e.status->first.message; });

  with(editor,
       [&](Editor& e) { e.status.emplace(sync::Outcome::problem("the recovery draft d is unreadable"), clock.now()); });
  edit(editor, 8, 8, "three\n");
  run_ticks(editor, 1.5);
  EXPECT_EQ(contents(file), "one\ntwo\nthree\n");
  with(editor, [&](Editor& e) {
    ASSERT_TRUE(e.status);
    EXPECT_EQ(e.status->first.message, "the recovery draft d is unreadable");
  });
}

// A conflict left pending when the editor goes is there again in the next one: the banner's conflict with
// the other program's text, the editor's text in the note, the file untouched.
TEST_F(WorkspaceTest, PendingConflictSurvivesARestart) {
  const std::string file = home.write("Documents/Pennet/a.md", "x = 1\n");
  {
    auto editor = make("x = 1\n", file);
    edit(editor, 4, 5, "2");
    ASSERT_TRUE(base::fs::atomic_write(file, "x = 3\n"));
    run_ticks(editor, 3);
    with(editor, [&](Editor& e) { ASSERT_EQ(e.sync->conflicts.size(), 1u); });
    editor.update([](Editor& e, ui::Context<Editor>& cx) { e.save_on_quit(cx.app()); });
  }
  for (int restart = 0; restart < 2; ++restart) {
    auto editor = make(contents(file), file);
    run_ticks(editor, 3);
    with(editor, [&](Editor& e) {
      EXPECT_EQ(e.doc.text(), "x = 2\n");
      ASSERT_TRUE(e.sync);
      ASSERT_EQ(e.sync->conflicts.size(), 1u);
      EXPECT_EQ(e.sync->conflicts[0].theirs, "3");
    });
    EXPECT_EQ(contents(file), "x = 3\n");
  }
}

// Leaving an auto-named note emptied to blank deletes its file only when nothing else could be lost.
TEST_F(WorkspaceTest, LeavingABlankAutoNamedNote) {
  struct Case {
    const char* name;
    bool conflicts;
    std::optional<std::string> disk;  // what another program wrote; none: the file holds the blank text
    bool deleted;
  };
  for (const Case& c : std::vector<Case>{
           {"clean", false, std::nullopt, true},
           {"conflicts pending", true, std::nullopt, false},
           {"another program's text on disk", false, "# Theirs\n", false},
       }) {
    SCOPED_TRACE(c.name);
    const std::string file = home.write("Documents/Pennet/blank.md", "# ");
    auto editor = make("# ", file);
    with(editor, [&](Editor& e) {
      e.auto_named = true;
      if (c.conflicts) e.sync->conflicts.push_back({"x", "", 0, 2});
    });
    if (c.disk) {
      ASSERT_TRUE(base::fs::atomic_write(file, *c.disk));
    }
    with(editor, [&](Editor& e) { e.leave_document(app); });
    EXPECT_EQ(base::fs::exists(file), !c.deleted);
    if (c.disk) {
      EXPECT_EQ(contents(file), *c.disk);
    }
    EXPECT_EQ(store::session(app).places.count(file), c.deleted ? 0u : 1u);
    (void)base::fs::remove_file(file);
  }
}

// Leaving a note records its seen copy and place; a scroll offset that is not a number is recorded as 0.
TEST_F(WorkspaceTest, LeavingRecordsThePlace) {
  const std::string file = home.write("Documents/Pennet/a.md", "# A\n\npara\n");
  for (const float dy : {12.5f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    auto editor = make("# A\n\npara\n", file);
    with(editor, [&](Editor& e) {
      e.doc.place_caret(7);
      e.page.set_top_row(99);  // past the end: clamped to the last row
      e.page.set_top_dy(dy);
      e.leave_document(app);
    });
    const Place place = store::session(app).places.at(file);
    EXPECT_EQ(place.caret, 7u);
    EXPECT_EQ(place.top, 5u);
    EXPECT_EQ(place.dy, std::isfinite(dy) ? dy : 0.0f);
    EXPECT_EQ(place.seen, static_cast<uint64_t>(clock.wall_ms()));
    EXPECT_EQ(session::last_seen(file), "# A\n\npara\n");
    EXPECT_NE(session_json().find("\"dy\""), std::string::npos);
  }
}

// Two windows on one note: one renames it after its title, the other follows, and a later outside edit is
// merged into both.
TEST_F(WorkspaceTest, MovedNoteFollowedByEveryWindow) {
  const std::string file = home.write("Documents/Pennet/untitled.md", "# Old\n\nbody\n");
  ui::Window& wa = open_window("# Old\n\nbody\n", file);
  ui::Window& wb = open_window("# Old\n\nbody\n", file);
  auto a = *wa.root<Editor>();
  auto b = *wb.root<Editor>();
  with(b, [&](Editor& e) { e.back.push_back({file, 3}); });
  with(a, [&](Editor& e) { e.auto_named = true; });
  edit(a, 2, 5, "New");
  run_ticks(a, 1.5);
  const std::string moved = notes + "/new.md";
  ASSERT_EQ(path_of(a), moved);
  EXPECT_EQ(path_of(b), moved);
  with(b, [&](Editor& e) {
    EXPECT_EQ(e.sync->path, moved);
    EXPECT_EQ(e.back.front().path, moved);
  });
  // B still shows the old text; A's saved title reaches it as an outside change, and a later edit by
  // another program reaches both.
  ASSERT_TRUE(base::fs::atomic_write(moved, "# New\n\nbody\nmore\n"));
  run_ticks(a, 1);
  run_ticks(b, 1);
  EXPECT_EQ(with(a, [](Editor& e) { return e.doc.text(); }), "# New\n\nbody\nmore\n");
  EXPECT_EQ(with(b, [](Editor& e) { return e.doc.text(); }), "# New\n\nbody\nmore\n");
  EXPECT_EQ(names(notes), std::vector<std::string>{"new.md"});
  const auto windows = store::session(app).windows;
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_EQ(windows[0].file, moved);
  EXPECT_EQ(windows[1].file, moved);
}

// The Store's record of windows: closing one of two drops it from session.json at once; quitting keeps
// both in the order they first recorded themselves.
TEST_F(WorkspaceTest, StoreKeepsTheWindowsOpenAtQuit) {
  const std::string a = home.write("Documents/Pennet/a.md", "A\n");
  const std::string b = home.write("Documents/Pennet/b.md", "B\n");
  const std::string c = home.write("Documents/Pennet/c.md", "C\n");
  auto remember = [&](ui::Window& w) {
    w.root<Editor>()->update([](Editor& e, ui::Context<Editor>& cx) { e.remember_window(cx); });
  };
  ui::Window& wb = open_window("B\n", b);
  ui::Window& wa = open_window("A\n", a);
  ui::Window& wc = open_window("C\n", c);
  remember(wb);
  remember(wa);
  remember(wc);
  wa.close();
  Session saved = Session::load(support.file("session.json"));
  ASSERT_EQ(saved.windows.size(), 2u);
  EXPECT_EQ(saved.windows[0].file, b);
  EXPECT_EQ(saved.windows[1].file, c);

  store::quitting(app);
  app.quit();
  wb.close();
  wc.close();
  saved = Session::load(support.file("session.json"));
  ASSERT_EQ(saved.windows.size(), 2u);
  EXPECT_EQ(saved.windows[0].file, b);
  EXPECT_EQ(saved.windows[1].file, c);
  EXPECT_TRUE(saved.places.count(b));
}

// remember_window writes the session only when the window's state changed; the pin is saved and read back
// by a later start.
TEST_F(WorkspaceTest, RememberWindowWritesOnlyOnAChange) {
  const std::string a = home.write("Documents/Pennet/a.md", "A\n");
  auto editor = make("A\n", a);
  const std::string json = support.file("session.json");
  editor.update([](Editor& e, ui::Context<Editor>& cx) { e.remember_window(cx); });
  ASSERT_TRUE(base::fs::exists(json));
  ASSERT_TRUE(base::fs::remove_file(json));
  editor.update([](Editor& e, ui::Context<Editor>& cx) { e.remember_window(cx); });
  EXPECT_FALSE(base::fs::exists(json)) << "an unchanged window was saved again";
  editor.update([](Editor& e, ui::Context<Editor>& cx) {
    e.sidebar = true;
    e.remember_window(cx);
  });
  EXPECT_TRUE(Session::load(json).windows.at(0).sidebar);

  editor.update([](Editor& e, ui::Context<Editor>& cx) { e.pin_format(cx); });
  EXPECT_TRUE(Session::load(json).format_pinned);
  EXPECT_TRUE(with(editor, [](Editor& e) { return e.format_bar.shown(); }));
  // Toggling a pinned bar unpins it and hides it here.
  editor.update([](Editor& e, ui::Context<Editor>& cx) { e.toggle_format(cx); });
  EXPECT_FALSE(Session::load(json).format_pinned);
  EXPECT_FALSE(with(editor, [](Editor& e) { return e.format_bar.shown(); }));
  editor.update([](Editor& e, ui::Context<Editor>& cx) { e.pin_format(cx); });
  ui::App::get().set_global(store::Store{});
  store::init(app);
  EXPECT_TRUE(store::session(app).format_pinned);
}

// Without a support folder everything works and no file is written.
TEST_F(WorkspaceTest, NoSupportFolderNoFile) {
  base::ScopedEnv none{{"HOME", std::nullopt}, {"PENNET_HOME", std::nullopt}};
  store::init(app);
  EXPECT_FALSE(app.global<store::Store>().session_file);
  auto editor = untitled("# Plans\n");
  run_ticks(editor, 1);
  editor.update([](Editor& e, ui::Context<Editor>& cx) {
    e.remember_window(cx);
    e.pin_format(cx);
  });
  EXPECT_EQ(path_of(editor), notes + "/plans.md");
  EXPECT_TRUE(store::session(app).format_pinned);
  EXPECT_TRUE(names(support.path()).empty());
}

// Moving a note to the Trash goes through the desktop's trash once the Store is set up, and its failure
// comes back as the workspace's own message with the desktop's reason behind it.
TEST_F(WorkspaceTest, TrashGoesThroughTheDesktop) {
  auto desktop = std::make_shared<ui::FakeDesktop>();
  ui::Desktop::install(desktop);
  const std::string note = notes + "/old.md";
  ASSERT_TRUE(session::trash(note));
  ASSERT_EQ(desktop->trashed.size(), 1u);
  EXPECT_EQ(desktop->trashed[0], note);

  desktop->trash_result = base::fail("the disk is read-only");
  auto failed = session::trash(notes + "/other.md");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().to_string(), "Couldn't move it to the Trash: the disk is read-only");
  EXPECT_EQ(desktop->trashed.size(), 1u);
}

}  // namespace
}  // namespace pennet_editor::view
