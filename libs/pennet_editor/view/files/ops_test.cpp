// File operations on note rows, moves, open prompts and the folder menu, over temporary folders with HOME
// inside, the recording desktop and an in-memory clipboard; then the same through the sidebar's own
// elements in offscreen editor windows, driven with synthetic events and read back from disk.
#include "pennet_editor/view/files/ops.h"

#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/fs.h"
#include "base/gcc_warnings.h"
#include "base/hang_guard.h"
#include "base/test_files.h"
#include "kit/input.h"
#include "pennet_editor/session.h"
#include "pennet_editor/view/files.h"
#include "pennet_editor/view/keys.h"
#include "pennet_editor/view/store.h"
#include "pennet_editor/view/test_support.h"
#include "ui/clipboard.h"
#include "ui/desktop.h"
#include "ui/keymap.h"
#include "ui/window.h"

namespace pennet_editor::view {
namespace {

using base::test_files::contents;

// Calls the operations directly on editors in hidden windows. Files are real, while the sidebar's
// calls are recorded in fakes.log, so a test reads results from disk, from the editor's state or
// from that log. Each editor comes from window_on, which also lists its window for act.
class FileOpsTest : public WorkspaceTest {
 protected:
  // The desktop member is initialised before this body runs, so the installed object is the same
  // one the tests later answer prompts on and read.
  FileOpsTest() {
    ui::Desktop::install(desktop);
    ui::Clipboard::set(app, std::make_unique<ui::InMemoryClipboard>());
    // The Trash takes the file away, as the desktop's would.
    session::set_trash_handler([this](std::string_view path) -> base::Result<void> {
      // The fake records the path first and may refuse it through trash_result; the file is
      // removed only after it accepts, so a refused trash leaves the file in place.
      if (auto r = desktop->trash(std::string(path)); !r) return r;
      return base::fs::remove_file(path);
    });
  }
  ~FileOpsTest() override {
    // Works on a copy of the list, because closing a window takes it out of the app's own.
    for (ui::Window* w : std::vector<ui::Window*>(app.windows())) w->close();
  }

  // Makes missing parent folders too, so note("sub/x.md", …) is also how tests get a folder "sub".
  // A file already there is overwritten.
  std::string note(const std::string& name, const std::string& text) {
    const std::string path = base::fs::join(notes, name);
    EXPECT_TRUE(base::fs::create_dirs(base::fs::parent(path)));
    EXPECT_TRUE(base::fs::atomic_write(path, text));
    return path;
  }
  // A hidden window on a note (none: untitled) with the notes folder in its sidebar.
  ui::Entity<Editor> window_on(const std::optional<std::string>& path, std::string text = "# ",
                               std::optional<std::string> folder_path = std::nullopt) {
    // With a path the text comes from the file, which must exist by now, and the text argument is
    // ignored.
    ui::Window& w = open_window(path ? contents(*path) : std::move(text), path);
    auto e = *w.root<Editor>();
    // Has to happen before the first act on this editor, which finds the window through this list.
    windows.push_back(&w);
    e.update([&](Editor& ed, EditorContext& cx) {
      FolderView view;
      // Only the folder's path is set and no tree, so these tests can check the path and the
      // expanded set but see no listed rows.
      view.path = folder_path.value_or(notes);
      ed.folder = std::move(view);
      ed.sidebar = true;
      ed.remember_window(cx);
    });
    return e;
  }
  // Runs fn inside an update of the editor, with that editor's own window. The decltype(auto)
  // return lets results out, such as the bool of commit_rename.
  template <class F>
  decltype(auto) act(const ui::Entity<Editor>& e, F&& fn) {
    ui::Window& w = *windows.at(index_of(e));
    return e.update([&](Editor& ed, EditorContext& cx) -> decltype(auto) { return fn(ed, w, cx); });
  }
  // Matches on the root entity, so the editor must be one that window_on returned in this test.
  size_t index_of(const ui::Entity<Editor>& e) {
    for (size_t i = 0; i < windows.size(); ++i)
      if (windows[i]->root<Editor>() == e) return i;
    return 0;
  }
  // Gives the message only for an outcome of kind Problem; a status of another kind counts as no
  // problem.
  std::optional<std::string> problem(const ui::Entity<Editor>& e) {
    const auto& status = e.read().status;
    if (!status || status->first.kind != sync::Outcome::Kind::Problem) return std::nullopt;
    return status->first.message;
  }
  // Takes the user's route through the field, since the function that does the renaming is local
  // to ops.cpp: open the field, replace its text, commit.
  void rename(const ui::Entity<Editor>& e, const std::string& path, const std::string& typed) {
    act(e, [&](Editor& ed, ui::Window& w, EditorContext& cx) { ed.start_rename(path, w, cx); });
    e.read().rename->input.update(
        [&](kit::TextInput& input, ui::Context<kit::TextInput>& icx) { input.set_text(typed, icx); });
    act(e, [&](Editor& ed, ui::Window& w, EditorContext& cx) { ed.commit_rename(true, w, cx); });
  }
  std::vector<std::string> names(const std::string& folder) {
    std::vector<std::string> out;
    const auto listed = base::fs::list_dir(folder);
    for (const auto& entry : listed.value()) out.push_back(entry.name);
    // A folder is listed in no fixed order; sorting makes whole listings comparable.
    std::sort(out.begin(), out.end());
    return out;
  }

  std::shared_ptr<ui::FakeDesktop> desktop = std::make_shared<ui::FakeDesktop>();
  // In the order window_on opened them. A test that closes one itself must also drop it here.
  std::vector<ui::Window*> windows;
};

TEST_F(FileOpsTest, RenameByTypedName) {
  struct Case {
    std::string typed;
    std::string expect;  // the note's name afterwards
  };
  // The text is trimmed, then ".md" is added unless it already names a document: "  ideas \t"
  // gives ideas.md, while ideas.markdown stays. "a/b" and blank text rename nothing. "notes"
  // becomes notes.md, equal to the old path, which returns before the look-up that would find the
  // note itself and call the name taken.
  const std::vector<Case> cases = {
      {"ideas", "ideas.md"},    {"  ideas \t", "ideas.md"}, {"ideas.markdown", "ideas.markdown"},
      {"a/b", "notes.md"},      {"   ", "notes.md"},        {"notes", "notes.md"},
      {"notes.md", "notes.md"},
  };
  auto e = window_on(std::nullopt);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const std::string path = note("notes.md", "# Notes\n");
    rename(e, path, c.typed);
    // Compares the whole folder, so a leftover under the old name or a stray second file fails as
    // well.
    EXPECT_EQ(names(notes), std::vector<std::string>{c.expect});
    EXPECT_EQ(contents(base::fs::join(notes, c.expect)), "# Notes\n");
    EXPECT_FALSE(problem(e));
    EXPECT_FALSE(e.read().rename);
    // The next case writes notes.md again and expects a single file, so this one's result has to
    // go first.
    ASSERT_TRUE(base::fs::remove_file(base::fs::join(notes, c.expect)));
  }
}

TEST_F(FileOpsTest, RenameOntoAnExistingNoteIsRefused) {
  const std::string path = note("notes.md", "N");
  const std::string ideas = note("ideas.md", "I");
  auto e = window_on(std::nullopt);
  // "ideas" gets its extension before the look-up, so it clashes with ideas.md although the typed
  // text names no existing file.
  rename(e, path, "ideas");
  EXPECT_EQ(problem(e), "There's already a file called ideas.md.");
  EXPECT_EQ(contents(path), "N");
  EXPECT_EQ(contents(ideas), "I");
}

// Regression: a name starting with "." was refused without a word. It still renames nothing, and the
// refusal says why, as the other refusals do.
TEST_F(FileOpsTest, RenameToAHiddenNameSaysWhy) {
  auto e = window_on(std::nullopt);
  // The second case shows that trimming comes before the test for the dot; the third is a dot with
  // nothing after it.
  for (const std::string typed : {".hidden", "  .notes", "."}) {
    SCOPED_TRACE(typed);
    const std::string path = note("notes.md", "N");
    rename(e, path, typed);
    EXPECT_EQ(names(notes), std::vector<std::string>{"notes.md"});
    EXPECT_EQ(problem(e), "A name can't start with \".\": the note would be hidden.");
    // commit_rename takes the pending rename before the name is judged, so a refusal closes the
    // field too.
    EXPECT_FALSE(e.read().rename);
  }
}

TEST_F(FileOpsTest, RenameFieldStartsWithTheStemSelectedAndEscapeDrops) {
  const std::string path = note("notes.md", "N");
  auto e = window_on(std::nullopt);
  act(e, [&](Editor& ed, ui::Window& w, EditorContext& cx) { ed.start_rename(path, w, cx); });
  const auto& input = e.read().rename->input.read();
  EXPECT_EQ(input.text(), "notes");
  // The five letters of "notes" are selected and the extension is not in the field, so typing at
  // once replaces the name alone.
  EXPECT_EQ(input.selection(), (kit::TextRange{0, 5}));
  e.read().rename->input.update([](kit::TextInput& i, ui::Context<kit::TextInput>& icx) { i.set_text("other", icx); });
  // Passing false is what Escape amounts to: the pending rename is taken and dropped. The second
  // call finds nothing pending and returns false although it asks to apply, so "other" never
  // reaches the disk.
  EXPECT_TRUE(act(e, [&](Editor& ed, ui::Window& w, EditorContext& cx) { return ed.commit_rename(false, w, cx); }));
  EXPECT_FALSE(act(e, [&](Editor& ed, ui::Window& w, EditorContext& cx) { return ed.commit_rename(true, w, cx); }));
  EXPECT_EQ(names(notes), std::vector<std::string>{"notes.md"});
}

TEST_F(FileOpsTest, FocusLostCommitsTheRename) {
  const std::string path = note("notes.md", "N");
  auto e = window_on(std::nullopt);
  act(e, [&](Editor& ed, ui::Window& w, EditorContext& cx) { ed.start_rename(path, w, cx); });
  e.read().rename->input.update([](kit::TextInput& i, ui::Context<kit::TextInput>& icx) { i.set_text("kept", icx); });
  act(e, [&](Editor& ed, ui::Window& w, EditorContext& cx) {
    // A change of text is no reason to commit: the field must survive each keystroke and go only
    // on Enter or the loss of focus.
    files::rename_events(ed, kit::InputEvent{kit::InputEvent::Kind::Change}, w, cx);
  });
  EXPECT_TRUE(e.read().rename);
  act(e, [&](Editor& ed, ui::Window& w, EditorContext& cx) {
    files::rename_events(ed, kit::InputEvent{kit::InputEvent::Kind::Blur}, w, cx);
  });
  EXPECT_FALSE(e.read().rename);
  EXPECT_EQ(names(notes), std::vector<std::string>{"kept.md"});
}

TEST_F(FileOpsTest, TheOpenNoteStaysOpenRenamedAndIsNoLongerNamedFromItsTitle) {
  const std::string path = note("notes.md", "# Notes\n");
  auto e = window_on(path);
  // Set by hand, so the check below shows that the rename clears it and not that it was false all
  // along.
  with(e, [](Editor& ed) { ed.auto_named = true; });
  rename(e, path, "ideas");
  const std::string renamed = base::fs::join(notes, "ideas.md");
  EXPECT_EQ(e.read().path, renamed);
  // The file's path is held twice, in the editor and in its sync; both have to follow the rename.
  EXPECT_EQ(e.read().sync->path, renamed);
  EXPECT_FALSE(e.read().auto_named);
}

TEST_F(FileOpsTest, ANameTakenBetweenTheCheckAndTheChangeKeepsBothFiles) {
  const std::string path = note("notes.md", "N");
  // Written only so that the folder "sub" exists for the move further down.
  note("sub/.keep.md", "");
  auto e = window_on(std::nullopt);
  // The seam runs after the look-up found the name free and before the rename, so writing the
  // target here forces the AlreadyExists branch, which the look-up alone would never reach.
  app.set_global(files::Seams{[](const std::string& target) { (void)base::fs::atomic_write(target, "T"); }});
  rename(e, path, "ideas");
  EXPECT_EQ(problem(e), "There's already a file called ideas.md.");
  EXPECT_EQ(contents(path), "N");
  EXPECT_EQ(contents(base::fs::join(notes, "ideas.md")), "T");

  // The seam is still installed: it writes sub/notes.md just before the move, which then must fail
  // without replacing it.
  act(e, [&](Editor& ed, ui::Window&, EditorContext& cx) { ed.move_into(path, base::fs::join(notes, "sub"), cx); });
  EXPECT_EQ(problem(e), "~/Documents/Pennet/sub already has a file called notes.md.");
  EXPECT_EQ(contents(path), "N");
  EXPECT_EQ(contents(base::fs::join(notes, "sub/notes.md")), "T");
}

TEST_F(FileOpsTest, DuplicateTakesTheNextFreeName) {
  const std::string plan = note("plan.md", "# Plan\n");
  auto e = window_on(std::nullopt);
  // Drops what opening the window logged, so the count of rescans below belongs to the duplicates
  // alone.
  fakes.log->clear();
  act(e, [&](Editor& ed, ui::Window&, EditorContext& cx) { files::duplicate(plan, ed, cx); });
  act(e, [&](Editor& ed, ui::Window&, EditorContext& cx) { files::duplicate(plan, ed, cx); });
  // Sorted by bytes: "-" comes before ".", and a space before both, hence copy-2, then copy, then
  // the original.
  EXPECT_EQ(names(notes), (std::vector<std::string>{"plan copy-2.md", "plan copy.md", "plan.md"}));
  EXPECT_EQ(contents(base::fs::join(notes, "plan copy-2.md")), "# Plan\n");
  EXPECT_FALSE(e.read().path);
  // One rescan for each duplicate, as the new file shows in the list only after a scan.
  EXPECT_EQ(fakes.calls("sidebar.rescan").size(), 2u);

  // A name taken between the look-up and the copy: the next one.
  bool once = false;
  // Only the first call writes. The first target, "plan copy-3.md", is thus taken under the copy,
  // and the loop asks for a free name again and gets "-4". Writing on every call would keep the
  // loop failing until its limit of attempts.
  app.set_global(files::Seams{[&](const std::string& target) {
    if (!std::exchange(once, true)) (void)base::fs::atomic_write(target, "T");
  }});
  act(e, [&](Editor& ed, ui::Window&, EditorContext& cx) { files::duplicate(plan, ed, cx); });
  EXPECT_EQ(contents(base::fs::join(notes, "plan copy-3.md")), "T");
  EXPECT_EQ(contents(base::fs::join(notes, "plan copy-4.md")), "# Plan\n");
  EXPECT_FALSE(problem(e));
}

TEST_F(FileOpsTest, CopyLink) {
  const std::string x = note("a/x.md", "# X\n");
  const std::string target = note("b/c d.md", "# Title\n");
  auto clipboard = [&] { return ui::Clipboard::get(app).read().text.value_or(""); };
  auto open = window_on(x);
  act(open, [&](Editor& ed, ui::Window&, EditorContext& cx) { files::copy_link(target, "Title", ed, cx); });
  // The open note lies in a/, so the link goes up one folder and down into b/, with the space
  // percent-encoded.
  EXPECT_EQ(clipboard(), "[Title](../b/c%20d.md)");
  auto none = window_on(std::nullopt);
  // An untitled window has no note folder, so the link starts from the sidebar's folder and needs
  // no "..". The brackets in the title are escaped, or they would end the link text early.
  act(none, [&](Editor& ed, ui::Window&, EditorContext& cx) { files::copy_link(target, "a [b]", ed, cx); });
  EXPECT_EQ(clipboard(), "[a \\[b\\]](b/c%20d.md)");
  // In the text itself this is one backslash turned into two.
  EXPECT_EQ(files::link_text("back\\slash"), "back\\\\slash");
}

TEST_F(FileOpsTest, TrashTheOpenNote) {
  const std::string a = note("a.md", "# A\n");
  const std::string b = note("b.md", "# B\n");
  auto e = window_on(a);
  fakes.log->clear();
  act(e, [&](Editor& ed, ui::Window& w, EditorContext& cx) { files::trash(a, ed, w, cx); });
  EXPECT_EQ(desktop->trashed, std::vector<std::filesystem::path>{a});
  // With a.md gone, b.md is the note left to show. The recording sidebar only logs the call and
  // loads nothing, which is why the window still holds the blank note in the checks below.
  EXPECT_EQ(fakes.calls("sidebar.open_file"), std::vector<std::string>{"sidebar.open_file " + b + " jump none"});
  // The saved text gave way to a blank note, so the next note loads here.
  EXPECT_EQ(e.read().doc.text(), "# ");
  EXPECT_FALSE(e.read().path);
  const Session& session = store::session(app);
  // A trashed note must leave both the recent list and the remembered places, or it would be
  // offered again.
  for (const auto& f : session.recent_files) EXPECT_NE(f, a);
  EXPECT_FALSE(session.places.count(a));

  // The last note of the folder: a new note "# " in it.
  auto last = window_on(b);
  act(last, [&](Editor& ed, ui::Window& w, EditorContext& cx) { files::trash(b, ed, w, cx); });
  EXPECT_EQ(last.read().doc.text(), "# ");
  EXPECT_EQ(last.read().new_in, notes);
}

TEST_F(FileOpsTest, AFailingTrashKeepsTheNote) {
  const std::string a = note("a.md", "# A\n");
  auto e = window_on(a);
  // The handler passes this error on before it removes anything. Its text is only the tail of the
  // message; the start is added on the way to the editor.
  desktop->trash_result = base::fail("no Trash on this disk");
  act(e, [&](Editor& ed, ui::Window& w, EditorContext& cx) { files::trash(a, ed, w, cx); });
  EXPECT_EQ(problem(e), "Couldn't move it to the Trash: no Trash on this disk");
  // trash returns before the editor lets go of the file, so the window stays on the note.
  EXPECT_EQ(e.read().path, a);
  EXPECT_TRUE(base::fs::exists(a));
}

TEST_F(FileOpsTest, TrashSavesEveryWindowOnTheNoteThenLetsGo) {
  const std::string a = note("a.md", "# A\n");
  auto acting = window_on(std::nullopt);
  auto other = window_on(a);
  // Offset 3 in "# A\n" is just after the A, so the unsaved text becomes "# A more\n". The acting
  // window is untitled, which leaves the saving to the loop over the other windows.
  edit(other, 3, 3, " more");
  act(acting, [&](Editor& ed, ui::Window& w, EditorContext& cx) {
    // The file as the Trash receives it.
    session::set_trash_handler([&](std::string_view path) -> base::Result<void> {
      EXPECT_EQ(contents(std::string(path)), "# A more\n");
      return base::fs::remove_file(path);
    });
    files::trash(a, ed, w, cx);
  });
  EXPECT_FALSE(other.read().path);
  EXPECT_FALSE(other.read().sync);
  // Letting go drops the path and the sync but not the text, so nothing vanishes from under a
  // reader in another window.
  EXPECT_EQ(other.read().doc.text(), "# A more\n");
}

TEST_F(FileOpsTest, MoveIntoAFolder) {
  const std::string plan = note("plan.md", "P");
  note("sub/other.md", "O");
  const std::string sub = base::fs::join(notes, "sub");
  auto e = window_on(plan);
  // A second window on the same note: a move has to update each editor that shows it, not just the
  // acting one.
  auto second = window_on(plan);
  act(e, [&](Editor& ed, ui::Window&, EditorContext& cx) { ed.move_into(plan, sub, cx); });
  const std::string moved = base::fs::join(sub, "plan.md");
  EXPECT_EQ(contents(moved), "P");
  EXPECT_EQ(e.read().path, moved);
  EXPECT_EQ(second.read().path, moved);
  EXPECT_TRUE(e.read().folder->expanded.count(sub));

  // Already there, into itself, a name taken: nothing moves.
  act(e, [&](Editor& ed, ui::Window&, EditorContext& cx) { ed.move_into(moved, sub, cx); });
  // "deeper" does not exist, so it cannot be resolved and is used as given; the test that the
  // target starts with the item's path still catches it. Neither this refusal nor the one before
  // it leaves a message.
  act(e, [&](Editor& ed, ui::Window&, EditorContext& cx) { ed.move_into(sub, base::fs::join(sub, "deeper"), cx); });
  EXPECT_FALSE(problem(e));
  // Puts a new file at the old place, so that moving it to sub meets the plan.md moved there
  // earlier.
  note("plan.md", "again");
  act(e, [&](Editor& ed, ui::Window&, EditorContext& cx) { ed.move_into(base::fs::join(notes, "plan.md"), sub, cx); });
  EXPECT_EQ(problem(e), "~/Documents/Pennet/sub already has a file called plan.md.");
  EXPECT_EQ(contents(base::fs::join(notes, "plan.md")), "again");
  EXPECT_EQ(contents(moved), "P");
}

TEST_F(FileOpsTest, MoveToFolderAsksAndMoves) {
  const std::string plan = note("plan.md", "P");
  note("sub/x.md", "X");
  auto e = window_on(std::nullopt);
  act(e, [&](Editor& ed, ui::Window& w, EditorContext& cx) { files::move_to_folder(plan, ed, w, cx); });
  ASSERT_EQ(desktop->prompts.size(), 1u);
  EXPECT_FALSE(desktop->prompts[0].options.files);
  EXPECT_TRUE(desktop->prompts[0].options.directories);
  EXPECT_EQ(desktop->prompts[0].options.prompt, "Move Here");
  // An empty optional is a cancelled prompt; the note must still be where it was.
  desktop->answer(0, std::optional<std::vector<std::filesystem::path>>{});
  EXPECT_TRUE(base::fs::exists(plan));
  act(e, [&](Editor& ed, ui::Window& w, EditorContext& cx) { files::move_to_folder(plan, ed, w, cx); });
  // Prompts pile up in the fake, so the second one is answered by index 1.
  desktop->answer(1, std::vector<std::filesystem::path>{base::fs::join(notes, "sub")});
  EXPECT_EQ(contents(base::fs::join(notes, "sub/plan.md")), "P");
}

// Regression: the prompts started in the process's working folder. They start in the window's folder, and
// in a window without one, in the notes folder.
TEST_F(FileOpsTest, PromptsStartInTheWindowsFolder) {
  const std::string plan = note("plan.md", "P");
  const std::string sub = base::fs::join(notes, "sub");
  ASSERT_TRUE(base::fs::create_dirs(sub));
  // Its sidebar shows sub while the notes folder is its parent, so a start in the wrong one of the
  // two would be noticed.
  auto in_sub = window_on(std::nullopt, "# ", sub);
  act(in_sub, [&](Editor& ed, ui::Window& w, EditorContext& cx) { files::move_to_folder(plan, ed, w, cx); });
  act(in_sub, [&](Editor& ed, ui::Window& w, EditorContext& cx) { ed.prompt_open(false, w, cx); });
  act(in_sub, [&](Editor& ed, ui::Window& w, EditorContext& cx) { ed.prompt_open(true, w, cx); });
  auto lone = window_on(plan);
  // Without a folder the window has nothing of its own to start in, which leads to the notes
  // folder.
  with(lone, [](Editor& ed) { ed.folder.reset(); });
  act(lone, [&](Editor& ed, ui::Window& w, EditorContext& cx) { ed.prompt_open(false, w, cx); });
  ASSERT_EQ(desktop->prompts.size(), 4u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(desktop->prompts[i].options.start_in, std::filesystem::path(sub)) << i;
  EXPECT_EQ(desktop->prompts[3].options.start_in, std::filesystem::path(notes));
}

TEST_F(FileOpsTest, RowMenu) {
  const std::string plan = note("plan.md", "P");
  auto e = window_on(std::nullopt);
  act(e, [&](Editor& ed, ui::Window& w, EditorContext& cx) { files::row_menu(plan, "Plan", ed, w, cx); });
  const auto& m = *e.read().popup_menu.shown();
  EXPECT_EQ(m.width, 220);
  std::vector<std::string> rows;
  // Flattens each entry to "label|hint" so that order, hints and the separator are checked in one
  // comparison.
  for (const auto& entry : m.entries)
    rows.push_back(entry.kind == menu::Entry::Kind::Separator ? "---" : entry.label + "|" + entry.hint.value_or(""));
  EXPECT_EQ(rows, (std::vector<std::string>{"Rename|double-click", "Move to folder…|or drag it", "Duplicate|",
                                            "Copy relative link|", std::string(files::reveal_label()) + "|", "---",
                                            "Move to Trash|"}));
#if defined(__APPLE__)
  EXPECT_EQ(files::reveal_label(), "Show in Finder");
#else
  EXPECT_EQ(files::reveal_label(), "Show in Folder");
#endif
  // Indexes count from 0 and include the separator: Rename 0, Move 1, Duplicate 2, Copy 3, so 4 is
  // the reveal row and the separator is 5.
  act(e, [&](Editor& ed, ui::Window& w, EditorContext& cx) { ed.choose_menu_item(4, std::nullopt, w, cx); });
  EXPECT_EQ(desktop->revealed, std::vector<std::filesystem::path>{plan});
}

using Paths = std::vector<std::filesystem::path>;

TEST_F(FileOpsTest, PromptsThatBringNothingChangeNothing) {
  const std::string a = note("a.md", "A");
  auto e = window_on(a);
  // Only the middle prompt asks for a folder; the first and the third ask for files.
  for (int i = 0; i < 3; ++i)
    act(e, [&](Editor& ed, ui::Window& w, EditorContext& cx) { ed.prompt_open(i == 1, w, cx); });
  ASSERT_EQ(desktop->prompts.size(), 3u);
  EXPECT_TRUE(desktop->prompts[0].options.files);
  EXPECT_FALSE(desktop->prompts[0].options.directories);
  EXPECT_EQ(desktop->prompts[0].options.prompt, "Open");
  EXPECT_TRUE(desktop->prompts[1].options.directories);
  EXPECT_EQ(desktop->prompts[1].options.prompt, "Open Folder");
  fakes.log->clear();
  // Three ways to bring nothing: cancelled, failed, and confirmed with no path. All must pass
  // without a message or a call to the sidebar.
  desktop->answer(0, std::optional<Paths>{});
  desktop->answer(1, base::fail("no panel"));
  desktop->answer(2, std::optional<Paths>{Paths{}});
  act(e, [&](Editor& ed, ui::Window& w, EditorContext& cx) { ed.prompt_open(false, w, cx); });
  // Closes the window while its prompt is still open. The answer that follows names a real note,
  // so only the missing editor keeps it from being opened.
  windows.front()->close();
  windows.clear();
  desktop->answer(3, std::optional<Paths>{Paths{a}});
  EXPECT_TRUE(fakes.log->empty());
  EXPECT_TRUE(app.windows().empty());
}

TEST_F(FileOpsTest, OpenChosenFolder) {
  const std::string a = note("a.md", "A");
  const std::string other = base::fs::join(notes, "other");
  const std::string first = note("other/first.md", "F");
  auto e = window_on(a);
  // Seeds the history, so it can be seen to survive choosing the same folder and to go with
  // another one.
  with(e, [&](Editor& ed) { ed.back = {Spot{a, 0}}; });
  fakes.log->clear();
  // The folder shown already: nothing.
  act(e, [&](Editor& ed, ui::Window& w, EditorContext& cx) { ed.open_chosen(notes + "/.", w, cx); });
  EXPECT_EQ(e.read().back.size(), 1u);
  EXPECT_TRUE(fakes.log->empty());
  // Another folder: the history goes, its first note opens here.
  act(e, [&](Editor& ed, ui::Window& w, EditorContext& cx) { ed.open_chosen(other, w, cx); });
  EXPECT_EQ(e.read().folder->path, other);
  EXPECT_TRUE(e.read().back.empty());
  // The log shows the load being asked for in this window; the recording sidebar does not carry it
  // out.
  EXPECT_EQ(fakes.calls("sidebar.open_file"), std::vector<std::string>{"sidebar.open_file " + first + " jump none"});
  // A folder without notes: a new note there.
  const std::string empty = base::fs::join(notes, "empty");
  ASSERT_TRUE(base::fs::create_dirs(empty));
  act(e, [&](Editor& ed, ui::Window& w, EditorContext& cx) { ed.open_chosen(empty, w, cx); });
  EXPECT_EQ(e.read().doc.text(), "# ");
  EXPECT_EQ(e.read().new_in, empty);
  // A folder another window shows: that window comes forward, this one stays.
  auto second = window_on(std::nullopt, "# ", other);
  act(e, [&](Editor& ed, ui::Window& w, EditorContext& cx) { ed.open_chosen(other, w, cx); });
  EXPECT_EQ(e.read().folder->path, empty);
  // Two windows, this one and the second: no third was opened for a folder already on show.
  EXPECT_EQ(app.windows().size(), 2u);
}

TEST_F(FileOpsTest, UntitledWritingKeepsItsWindowWhenAFolderIsChosen) {
  note("other/first.md", "F");
  // The text goes beyond the blank "# " and has no file, so replacing it would lose it.
  auto e = window_on(std::nullopt, "# Draft with words");
  act(e, [&](Editor& ed, ui::Window& w, EditorContext& cx) { ed.open_chosen(base::fs::join(notes, "other"), w, cx); });
  EXPECT_EQ(e.read().doc.text(), "# Draft with words");
  EXPECT_EQ(e.read().folder->path, notes);
  // The folder went to a new window, and the draft keeps both its text and its folder.
  EXPECT_EQ(app.windows().size(), 2u);
}

TEST_F(FileOpsTest, OpenRule) {
  const std::string a = note("a.md", "A");
  const std::string b = note("sub/b.md", "B");
  base::TempDir outside;
  const std::string far = outside.write("far.md", "F");
  // The link sits in the notes folder and points to sub/b.md, so the path opened can be told from
  // the path chosen.
  ASSERT_EQ(::symlink(b.c_str(), base::fs::join(notes, "link.md").c_str()), 0);
  auto e = window_on(a);
  auto answer = [&](const std::string& path) {
    act(e, [&](Editor& ed, ui::Window& w, EditorContext& cx) { ed.prompt_open(false, w, cx); });
    // Each call adds a prompt, so the last one is the one just asked.
    desktop->answer(desktop->prompts.size() - 1, std::optional<Paths>{Paths{path}});
  };
  fakes.log->clear();
  // Inside the folder, through a link: here, on the history.
  answer(base::fs::join(notes, "link.md"));
  // The logged path is the link's target, not link.md.
  EXPECT_EQ(fakes.calls("sidebar.open_file"), std::vector<std::string>{"sidebar.open_file " + b + " jump none"});
  // The note being left is pushed with its position, here the start of the text, so going back
  // returns to it.
  EXPECT_EQ(e.read().back, (std::vector<Spot>{Spot{a, 0}}));
  // Outside: another window.
  answer(far);
  // far.md lies outside the folder this window lists, so it opens beside it instead of replacing
  // a.md.
  EXPECT_EQ(app.windows().size(), 2u);
  // No folder: here.
  auto bare = window_on(std::nullopt);
  // With no folder to be outside of, the same file is opened in this window.
  with(bare, [](Editor& ed) { ed.folder.reset(); });
  fakes.log->clear();
  act(bare, [&](Editor& ed, ui::Window& w, EditorContext& cx) { ed.prompt_open(false, w, cx); });
  desktop->answer(desktop->prompts.size() - 1, std::optional<Paths>{Paths{far}});
  EXPECT_EQ(fakes.calls("sidebar.open_file"),
            std::vector<std::string>{"sidebar.open_file " + outside.path() + "/far.md jump none"});
}

TEST_F(FileOpsTest, AnotherNotesFolderIsStoredAsGiven) {
  // The "/./" makes the given spelling differ from the resolved one. The session must keep the
  // first, while the sidebar's folder holds the second.
  const std::string chosen = home.file("elsewhere/./notes");
  ASSERT_TRUE(base::fs::create_dirs(chosen));
  auto e = window_on(std::nullopt);
  act(e, [&](Editor& ed, ui::Window& w, EditorContext& cx) { ed.prompt_notes_folder(w, cx); });
  EXPECT_EQ(desktop->prompts.at(0).options.prompt, "Use for Notes");
  desktop->answer(0, std::optional<Paths>{Paths{chosen}});
  EXPECT_EQ(store::session(app).notes, chosen);
  EXPECT_EQ(e.read().folder->path, base::fs::canonical(chosen).value());
  EXPECT_TRUE(e.read().folder->notes_folder);
}

// The folder menu's rows as "label|hint|*" (selected), titles as "# text", separators as "---".
std::vector<std::string> menu_rows(const Editor& e) {
  std::vector<std::string> rows;
  for (const auto& entry : e.popup_menu.shown()->entries) {
    if (entry.kind == menu::Entry::Kind::Separator) rows.push_back("---");
    else if (entry.kind == menu::Entry::Kind::Title) rows.push_back("# " + entry.label);
    else rows.push_back(entry.label + "|" + entry.hint.value_or("") + (entry.selected ? "|*" : ""));
  }
  return rows;
}

// The key hint and the modifier click are named as the platform names them; on Linux as its menu bar does.
TEST_F(FileOpsTest, FolderMenuWithoutFolders) {
  // The window still has a folder set, yet with HOME unset the menu is expected to hold no folder
  // rows, just its titles and commands.
  base::ScopedEnv no_home{{"HOME", std::nullopt}};
  // The hint beside Open Folder names a key binding, so the bindings are installed before the menu
  // is built.
  bind_keys(app);
  auto e = window_on(std::nullopt);
  act(e, [&](Editor& ed, ui::Window& w, EditorContext& cx) { ed.open_folder_menu(w, cx); });
#ifdef __APPLE__
  const std::vector<std::string> hints{"Open Folder…|⇧⌘O", "# ⌥-click a folder to open it in a new window"};
#else
  const std::vector<std::string> hints{"Open Folder…|Ctrl+Shift+O", "# Alt+click a folder to open it in a new window"};
#endif
  EXPECT_EQ(menu_rows(e.read()),
            (std::vector<std::string>{"# Folders", "---", hints[0], hints[1], "Use another notes folder…|"}));
  EXPECT_EQ(e.read().popup_menu.shown()->width, 290);
  EXPECT_EQ(e.read().popup_menu.shown()->origin.x, 10);
}

TEST_F(FileOpsTest, FolderMenuLists) {
  std::vector<std::string> recent;
  for (int i = 0; i < 12; ++i) {
    PENNET_GCC12_FALSE_RESTRICT_BEGIN
    recent.push_back(home.file("f" + std::to_string(i)));
    PENNET_GCC12_FALSE_RESTRICT_END
    ASSERT_TRUE(base::fs::create_dirs(recent.back()));
  }
  // The list becomes f0, the notes folder, gone, f1 … f11: 14 entries. The notes folder also has
  // its own row, and gone was never created on disk.
  recent.insert(recent.begin() + 1, notes);
  recent.insert(recent.begin() + 2, home.file("gone"));
  store::ensure(app).session.recent_folders = recent;
  auto e = window_on(std::nullopt, "# ", recent[0]);
  act(e, [&](Editor& ed, ui::Window& w, EditorContext& cx) { ed.open_folder_menu(w, cx); });
  const auto rows = menu_rows(e.read());
  // One title, eight folders, a separator and three closing rows make 13. The folders are Notes
  // and f0 to f6: the notes folder appears once, gone is passed over, and f7 to f11 do not fit.
  ASSERT_EQ(rows.size(), 13u);
  EXPECT_EQ(rows[1], "Notes|~/Documents/Pennet");
  EXPECT_EQ(rows[2], "f0|~/f0|*");
  EXPECT_EQ(rows[3], "f1|~/f1");
  EXPECT_EQ(rows[8], "f6|~/f6");
  EXPECT_EQ(rows[9], "---");
  // Building the menu leaves the stored list alone; entries it does not show stay remembered.
  EXPECT_EQ(store::session(app).recent_folders.size(), 14u);

  // ⌥ on the current folder still brings a window forward instead of showing it here.
  fakes.log->clear();
  act(e,
      [&](Editor& ed, ui::Window& w, EditorContext& cx) { ed.choose_menu_item(2, ui::Modifiers{.alt = true}, w, cx); });
  EXPECT_EQ(app.windows().size(), 1u);
  EXPECT_TRUE(fakes.calls("sidebar.open_file").empty());
  // A plain click on another folder shows it here.
  act(e, [&](Editor& ed, ui::Window& w, EditorContext& cx) { ed.open_folder_menu(w, cx); });
  act(e, [&](Editor& ed, ui::Window& w, EditorContext& cx) { ed.choose_menu_item(3, std::nullopt, w, cx); });
  // Row 3 of the menu is f1, and so is recent[3]; the two indexes agree by chance, as the menu
  // starts with a title and Notes, the list with f0, notes and gone.
  EXPECT_EQ(e.read().folder->path, recent[3]);
}

TEST_F(FileOpsTest, FolderMenuResolvesALinkedNotesFolder) {
  const std::string link = home.file("linked");
  ASSERT_EQ(::symlink(notes.c_str(), link.c_str()), 0);
  // The session names the notes folder by the link, the recent list by its real path. Both must
  // end in one selected row, with the separator right after it.
  store::ensure(app).session.notes = link;
  store::ensure(app).session.recent_folders = {notes};
  auto e = window_on(std::nullopt);
  act(e, [&](Editor& ed, ui::Window& w, EditorContext& cx) { ed.open_folder_menu(w, cx); });
  const auto rows = menu_rows(e.read());
  EXPECT_EQ(rows[1], "Notes|~/Documents/Pennet|*");
  EXPECT_EQ(rows[2], "---");
}

// The same with the sidebar's own port, so that its rows, switch and Files area are drawn and clicked.
class OpsWindowTest : public FileOpsTest {
 protected:
  OpsWindowTest() {
    kit::bind_input_keys(app);
    // Changes a copy of the services and sets it back, so that only the sidebar is replaced and
    // the other fakes stay. Notes are now really scanned and loaded in the background, so tests
    // have to wait for them.
    Services s = services(app);
    s.sidebar = files::make_sidebar();
    app.set_global(std::move(s));
  }
  // A hidden editor window on the note with the notes folder listed in its sidebar.
  ui::Window& open_on(const std::optional<std::string>& path, std::string text = "# ") {
    ui::Window& w = open_window(path ? contents(*path) : std::move(text), path);
    window = &w;
    editor = *w.root<Editor>();
    editor.update([&](Editor& e, EditorContext& cx) { e.show_folder(notes, w, cx); });
    // Rows can be found and clicked only after a scan has finished and the window was drawn, so
    // the helper does not return before that.
    listed();
    return w;
  }
  // Rescans and waits until the rows are there, then draws.
  void listed() {
    editor.update([&](Editor& e, EditorContext& cx) { e.rescan(cx); });
    // On a later call the old tree is still there during the scan, so the scanning flag is what
    // tells that the new rows have arrived.
    ASSERT_TRUE(app.run_until(
        [&] { return editor.read().folder && editor.read().folder->tree && !editor.read().folder->scanning; },
        base::kHangGuardMs));
    draw(*window);
  }
  // The centre of the first row whose text starts with `text`.
  ui::Point row(std::string_view text) {
    // Looks in the last drawing, so draw or listed must come first after a change. The text is the
    // title shown, not the file name: plan.md is found as "Plan".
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
  // Sends one press and release carrying the given count. A real double click is therefore two
  // calls, with count 1 and then 2.
  void click(ui::Point p, int count = 1, ui::MouseButton button = ui::MouseButton::Left) {
    window->dispatch_mouse_move(p);
    window->dispatch_mouse_event(ui::MouseDownEvent{button, p, {}, count});
    window->dispatch_mouse_event(ui::MouseUpEvent{button, p, {}, count});
    draw(*window);
  }
  void key(std::string_view stroke, std::string_view text = "") {
    window->dispatch_keystroke(*ui::Keystroke::parse(stroke), text);
    // The condition is never true, so this just lets the app run its pending work until the short
    // limit is up.
    app.run_until([] { return false; }, 10);
    draw(*window);
  }
  void drag(ui::Point from, ui::Point to) {
    window->dispatch_mouse_move(from);
    window->dispatch_mouse_down(from);
    // A first small move to the side starts the drag on the row itself; the next one carries it to
    // the target.
    window->dispatch_mouse_event(ui::MouseMoveEvent{{from.x + 12, from.y}, ui::MouseButton::Left, {}});
    draw(*window);
    window->dispatch_mouse_event(ui::MouseMoveEvent{to, ui::MouseButton::Left, {}});
    draw(*window);
    // Read before the release, because the label is drawn only while the drag lasts.
    ghost = window->inspect_id("drag-ghost");
    window->dispatch_mouse_up(to);
    draw(*window);
  }

  ui::Window* window = nullptr;
  std::optional<ui::InspectedElement> ghost;
};

TEST_F(OpsWindowTest, RightPressOpensTheRowMenuAtThePointer) {
  const std::string plan = note("plan.md", "# Plan\n");
  open_on(std::nullopt);
  const ui::Point at = row("Plan");
  // The menu opens at the window's last mouse position, so the pointer must be there before the
  // press. No release is sent: the press alone opens it.
  window->dispatch_mouse_move(at);
  window->dispatch_mouse_event(ui::MouseDownEvent{ui::MouseButton::Right, at, {}, 1});
  draw(*window);
  ASSERT_TRUE(editor.read().popup_menu.shown());
  EXPECT_EQ(editor.read().popup_menu.shown()->origin, at);
  EXPECT_EQ(editor.read().popup_menu.shown()->width, 220);
  EXPECT_EQ(editor.read().popup_menu.shown()->entries.size(), 7u);
  editor.update([&](Editor& e, EditorContext& cx) { e.choose_menu_item(4, std::nullopt, *window, cx); });
  EXPECT_EQ(desktop->revealed, std::vector<std::filesystem::path>{plan});
}

TEST_F(OpsWindowTest, DoubleClickOpensTheNoteAndRenamesItByKeys) {
  const std::string plan = note("plan.md", "# Plan\n");
  open_on(std::nullopt);
  const ui::Point at = row("Plan");
  click(at, 1);
  // Comes while the load started by the first click may still be running. The field opens at once,
  // and the finished load must leave it open and focused, which the typing below depends on.
  click(at, 2);
  ASSERT_TRUE(app.run_until([&] { return editor.read().path == plan; }, base::kHangGuardMs));
  draw(*window);
  ASSERT_TRUE(editor.read().rename);
  EXPECT_EQ(editor.read().rename->input.read().text(), "plan");
  EXPECT_EQ(editor.read().rename->input.read().selection(), (kit::TextRange{0, 4}));
  // The stem is selected, so the first letter replaces "plan" and the rest follow it; otherwise
  // the file would be called planideas.md.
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
  // Replaces the selected stem by "x", so a rename applied by mistake would take plan.md away and
  // be seen below.
  key("x", "x");
  key("escape");
  EXPECT_FALSE(editor.read().rename);
  EXPECT_TRUE(base::fs::exists(plan));
  // Dropping the rename hands the focus back to the text. The field's loss of focus that results
  // finds nothing pending and does not commit.
  EXPECT_TRUE(editor.read().focused(*window));
}

TEST_F(OpsWindowTest, DragsMoveNotes) {
  const std::string plan = note("plan.md", "# Plan\n");
  note("sub/other.md", "# Other\n");
  open_on(plan);
  // A row's place is worked out from the current drawing, before the drag changes it.
  drag(row("Plan"), row("sub"));
  ASSERT_TRUE(ghost);
  EXPECT_EQ(ghost->text, "Plan");
  const std::string moved = base::fs::join(notes, "sub/plan.md");
  EXPECT_EQ(contents(moved), "# Plan\n");
  EXPECT_EQ(editor.read().path, moved);
  EXPECT_TRUE(editor.read().folder->expanded.count(base::fs::join(notes, "sub")));
  // The move left the old rows drawn; a new scan is needed before "Plan" can be found inside the
  // opened sub.
  listed();
  // Onto the free space of the Files area: back into the sidebar's folder.
  const auto files = window->inspect_id("files");
  ASSERT_TRUE(files);
  // A point near the bottom of the Files area, below the few rows, so no row is under the drop.
  drag(row("Plan"), {files->bounds.origin.x + 20, files->bounds.origin.y + files->bounds.size.height - 10});
  EXPECT_EQ(contents(plan), "# Plan\n");
  EXPECT_EQ(editor.read().path, plan);
  listed();
  // Onto another note's row: the sidebar's folder, where it is already: nothing.
  drag(row("Plan"), row("Other"));
  EXPECT_EQ(contents(plan), "# Plan\n");
  // Released over the page, where nothing takes it: nothing.
  drag(row("Plan"), {900, 400});
  EXPECT_EQ(contents(plan), "# Plan\n");
  EXPECT_EQ(editor.read().path, plan);
  // Drops that change nothing are silent, so no status may be left by any of the drags.
  EXPECT_FALSE(editor.read().status);
}

TEST_F(OpsWindowTest, AClashOnDropIsReported) {
  const std::string plan = note("plan.md", "# Plan\n");
  note("sub/plan.md", "# Other plan\n");
  open_on(std::nullopt);
  // sub is still closed, so the row found is the note in the listed folder. Its name is taken in
  // sub, and the drop must say so and leave both files.
  drag(row("Plan"), row("sub"));
  ASSERT_TRUE(editor.read().status);
  EXPECT_EQ(editor.read().status->first.message, "~/Documents/Pennet/sub already has a file called plan.md.");
  EXPECT_EQ(contents(plan), "# Plan\n");
}

TEST_F(OpsWindowTest, FolderSwitchAndOpenRows) {
  note("plan.md", "# Plan\n");
  open_on(std::nullopt);
  click(centre("folder-switch"));
  ASSERT_TRUE(editor.read().popup_menu.shown());
  EXPECT_EQ(editor.read().popup_menu.shown()->width, 290);
  EXPECT_EQ(editor.read().popup_menu.shown()->entries.front().label, "Folders");
  // Without a folder: the Open Folder row asks for a folder.
  with(editor, [](Editor& e) {
    e.folder.reset();
    e.popup_menu.close();
  });
  // The new row can be located only once the window has been drawn without a folder.
  draw(*window);
  click(centre("open-folder"));
  ASSERT_EQ(desktop->prompts.size(), 1u);
  EXPECT_TRUE(desktop->prompts[0].options.directories);
}

}  // namespace
}  // namespace pennet_editor::view
