// Note switching in one window over real files: the back/forward history, places and changed lines when a
// note is entered, the new-note command and the sidebar's folder. Loads of another note go to the
// sidebar's loader, which the recording fake stands for; `arrive` then plays its part.
#include <string>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "base/fs.h"
#include "base/gcc_warnings.h"
#include "base/test_files.h"
#include "pennet_doc/file.h"
#include "pennet_editor/session.h"
#include "pennet_editor/view/actions.h"
#include "pennet_editor/view/nav.h"
#include "pennet_editor/view/store.h"
#include "pennet_editor/view/test_support.h"
#include "ui/window.h"

namespace pennet_editor::view {
namespace {

using base::test_files::contents;

class HistoryTest : public WorkspaceTest {
 protected:
  struct Shown {
    ui::Window* window;
    ui::Entity<Editor> editor;
  };
  Shown show(const std::string& file) {
    ui::Window& w = open_window(contents(file), file);
    return {&w, *w.root<Editor>()};
  }
  template <class F>
  void act(const Shown& s, F&& fn) {
    s.editor.update([&](Editor& e, ui::Context<Editor>& cx) { fn(e, *s.window, cx); });
  }
  // The sidebar's loader, done at once: the last note asked for replaces the shown one and is entered.
  void arrive(const Shown& s) {
    const auto calls = fakes.calls("sidebar.open_file ");
    ASSERT_FALSE(calls.empty());
    const std::string asked = calls.back().substr(18, calls.back().rfind(" jump ") - 18);
    auto note = pennet_doc::file::read(asked);
    ASSERT_TRUE(note) << asked;
    act(s, [&](Editor& e, ui::Window& w, EditorContext& cx) {
      const auto jump = e.page.pending_jump();
      e.leave_document(cx.app());
      e.reset_view(w);
      e.page.set_pending_jump(jump);
      Opened opened = services(cx.app()).workspace->open_note(note->path, note->text);
      e.doc = state::Document(opened.text, clock);
      e.sync = std::move(opened.sync);
      e.path = note->path;
      e.enter_document(cx);
    });
  }
  std::string where(const Shown& s) {
    return with(s.editor, [](Editor& e) {
      return (e.path ? base::fs::file_name(*e.path) : std::string("untitled")) + ":" + std::to_string(e.doc.head());
    });
  }
  static std::string spots(const std::vector<Spot>& stack) {
    std::string out;
    PENNET_GCC12_FALSE_RESTRICT_BEGIN
    for (const Spot& s : stack)
      out += (out.empty() ? "" : " ") + base::fs::file_name(s.path) + ":" + std::to_string(s.offset);
    PENNET_GCC12_FALSE_RESTRICT_END
    return out;
  }
};

// Back and forward over A, B, C, a jump that empties the forward stack, a spot pushed once, a deleted
// note's spot dropped and an untitled note that leaves none. Each step: what it asks the loader for, where
// the window is afterwards and both stacks.
TEST_F(HistoryTest, BackAndForward) {
  const std::string a = home.write("Documents/Pennet/a.md", "# A\n\nalpha\n");
  const std::string b = home.write("Documents/Pennet/b.md", "# B\n\nbeta\n");
  const std::string c = home.write("Documents/Pennet/c.md", "# C\n\ngamma\n");
  const Shown s = show(a);
  struct Step {
    std::string name;
    std::function<void(Editor&, ui::Window&, EditorContext&)> action;
    std::string load;  // the loader's call, "" for none
    std::string at;
    std::string back;
    std::string forward;
  };
  const auto to = [](std::string file, std::optional<Offset> jump = std::nullopt) {
    return [file, jump](Editor& e, ui::Window& w, EditorContext& cx) { e.go_to_file(file, jump, w, cx); };
  };
  // Back and forward as the actions run them, through the workspace port.
  const auto back = [](Editor& e, ui::Window& w, EditorContext& cx) { handle(e, GoBack{}, w, cx); };
  const auto forward = [](Editor& e, ui::Window& w, EditorContext& cx) { handle(e, GoForward{}, w, cx); };
  const std::vector<Step> steps = {
      {"to B", to(b), b + " jump none", "b.md:2", "a.md:2", ""},
      {"to C at 5", to(c, 5), c + " jump 5", "c.md:5", "a.md:2 b.md:2", ""},
      {"back", back, b + " jump 2", "b.md:2", "a.md:2", "c.md:5"},
      {"back", back, a + " jump 2", "a.md:2", "", "c.md:5 b.md:2"},
      {"forward", forward, b + " jump 2", "b.md:2", "a.md:2", "c.md:5"},
      {"back", back, a + " jump 2", "a.md:2", "", "c.md:5 b.md:2"},
      // C was left at 5: its place brings the caret back there.
      {"a new jump from A empties forward", to(c), c + " jump none", "c.md:5", "a.md:2", ""},
      {"jump inside C", to(c, 7), "", "c.md:7", "a.md:2 c.md:5", ""},
      {"the same spot twice", to(c, 7), "", "c.md:7", "a.md:2 c.md:5 c.md:7", ""},
      {"and again: pushed once", to(c, 7), "", "c.md:7", "a.md:2 c.md:5 c.md:7", ""},
      {"back in the same note", back, "", "c.md:7", "a.md:2 c.md:5", "c.md:7"},
      {"back", back, "", "c.md:5", "a.md:2", "c.md:7 c.md:7"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    fakes.log->clear();
    act(s, step.action);
    const auto loads = fakes.calls("sidebar.open_file ");
    if (step.load.empty()) {
      EXPECT_TRUE(loads.empty());
    } else {
      ASSERT_EQ(loads, std::vector<std::string>{"sidebar.open_file " + step.load});
      arrive(s);
    }
    EXPECT_EQ(where(s), step.at);
    with(s.editor, [&](Editor& e) {
      EXPECT_EQ(spots(e.back), step.back);
      EXPECT_EQ(spots(e.forward), step.forward);
    });
  }

  // A is deleted: going back to it asks for nothing and loses the spot; the current one goes forward.
  ASSERT_TRUE(base::fs::remove_file(a));
  fakes.log->clear();
  act(s, back);
  EXPECT_TRUE(fakes.calls("sidebar.open_file").empty());
  EXPECT_EQ(where(s), "c.md:5");
  with(s.editor, [&](Editor& e) {
    EXPECT_EQ(spots(e.back), "");
    EXPECT_EQ(spots(e.forward), "c.md:7 c.md:7 c.md:5");
  });
}

// An untitled note leaves no spot: neither a jump away from it nor a step back from it pushes one.
TEST_F(HistoryTest, AnUntitledNoteLeavesNoSpot) {
  const std::string b = home.write("Documents/Pennet/b.md", "# B\n");
  const Shown s = show(b);
  act(s, [&](Editor& e, ui::Window&, EditorContext& cx) {
    e.back.push_back({b, 1});
    e.start_note(notes, cx.app());
  });
  act(s, [&](Editor& e, ui::Window& w, EditorContext& cx) { e.go_back(w, cx); });
  with(s.editor, [&](Editor& e) {
    EXPECT_TRUE(e.back.empty());
    EXPECT_TRUE(e.forward.empty());
  });
  act(s, [&](Editor& e, ui::Window& w, EditorContext& cx) { e.go_to_file(b, std::nullopt, w, cx); });
  with(s.editor, [&](Editor& e) { EXPECT_TRUE(e.back.empty()); });
  EXPECT_EQ(fakes.calls("sidebar.open_file"),
            (std::vector<std::string>{"sidebar.open_file " + b + " jump 1", "sidebar.open_file " + b + " jump none"}));
}

// Entering a note restores its place: the caret, and the row of `top` shown first with `dy`; a top past the
// end of a note that shrank is clamped to the end, one inside a character goes back to its start, and a dy
// that is not above 0 gives 0. A pending jump wins over the place.
TEST_F(HistoryTest, PlacesRestored) {
  const std::string text = "# Title\n\nfirst para\n\nsecond é para\n";
  const uint64_t e_acute = text.find("é");
  struct Case {
    const char* name;
    Place place;
    std::optional<Offset> jump;
    Offset caret;
    Offset top;  // the offset whose row is shown first
    float dy;
  };
  for (const Case& c : std::vector<Case>{
           {"restored", {11, 9, 12.5f, 1}, std::nullopt, 11, 9, 12.5f},
           {"top past the end", {3, 900, 4.0f, 1}, std::nullopt, 3, text.size(), 4.0f},
           {"top inside a character", {3, e_acute + 1, 4.0f, 1}, std::nullopt, 3, e_acute, 4.0f},
           {"negative dy", {3, 9, -7.0f, 1}, std::nullopt, 3, 9, 0.0f},
           {"zero dy", {3, 9, 0.0f, 1}, std::nullopt, 3, 9, 0.0f},
           {"caret past the end", {900, 0, 0.0f, 1}, std::nullopt, text.size(), 0, 0.0f},
           {"pending jump", {11, 9, 12.5f, 1}, 24, 24, 24, 0.0f},
       }) {
    SCOPED_TRACE(c.name);
    const std::string file = home.write("Documents/Pennet/placed.md", text);
    store::Store& store = store::ensure(app);
    store.session.places[file] = c.place;
    ui::Window* w = nav::open_window(std::nullopt, file, std::nullopt, c.jump, app);
    ASSERT_TRUE(w);
    with(*w->root<Editor>(), [&](Editor& e) {
      EXPECT_EQ(e.doc.head(), c.caret);
      EXPECT_EQ(e.doc.anchor(), c.caret);
      EXPECT_EQ(e.page.top_row(), e.doc.row_of(c.top));
      EXPECT_EQ(e.page.top_dy(), c.dy);
      EXPECT_EQ(e.page.scroll_delta(), 0.0f);
      EXPECT_FALSE(e.page.reveal_asked());
      EXPECT_FALSE(e.page.pending_jump());
    });
    // Entering stamps the place's `seen` and keeps the rest.
    const Place saved = Session::load(support.file("session.json")).places.at(file);
    EXPECT_EQ(saved.seen, static_cast<uint64_t>(clock.wall_ms()));
    EXPECT_EQ(saved.caret, c.place.caret);
    w->close();
  }
}

// Lines changed by another program while the note was closed are marked when it is entered again, and the
// seen copy follows the text; a note reopened unchanged, or never seen before, is not marked.
TEST_F(HistoryTest, ChangedWhileAway) {
  const std::string file = home.write("Documents/Pennet/a.md", "one\ntwo\nthree\n");
  const auto reopen = [&](const std::string& path) {
    ui::Window* w = nav::open_window(std::nullopt, path, std::nullopt, std::nullopt, app);
    EXPECT_TRUE(w);
    std::vector<pennet_doc::Range> marks;
    with(*w->root<Editor>(), [&](Editor& e) {
      for (const ChangedLine& line : e.page.changed_lines()) {
        marks.push_back(line.range);
        EXPECT_FALSE(line.start);
      }
    });
    w->close();  // leaving keeps the seen copy
    return marks;
  };
  EXPECT_EQ(reopen(file), std::vector<pennet_doc::Range>{}) << "never seen";
  EXPECT_EQ(session::last_seen(file), "one\ntwo\nthree\n");
  ASSERT_TRUE(base::fs::atomic_write(file, "one\n2\nthree\nfour\n"));
  EXPECT_EQ(reopen(file), (std::vector<pennet_doc::Range>{{4, 5}, {12, 16}})) << "changed outside";
  EXPECT_EQ(session::last_seen(file), "one\n2\nthree\nfour\n");
  EXPECT_EQ(reopen(file), std::vector<pennet_doc::Range>{}) << "unchanged";
}

// The new-note command: a fresh blank untitled note only takes the focus; a note with a file is saved and
// "# " starts in its folder; typed untitled text with nowhere to be named into keeps its window, and so
// does one whose file cannot be made: the new note opens in a second window.
TEST_F(HistoryTest, NewNote) {
  const std::string a = home.write("Documents/Pennet/sub/a.md", "# A\n");
  const std::string blocked = home.write("blocked", "");
  struct Case {
    const char* name;
    std::function<Shown()> setup;
    std::string text_after;  // the first window's text afterwards
    size_t windows;          // editor windows afterwards
    std::string new_in;      // where the new note will be named
  };
  const auto untitled_window = [&](std::string text, std::optional<std::string> in) {
    return [&, text, in] {
      ui::Window& w = open_window(text, std::nullopt);
      Shown s{&w, *w.root<Editor>()};
      act(s, [&](Editor& e, ui::Window&, EditorContext& cx) {
        e.new_in = in;
        e.auto_named = true;
        e.remember_window(cx);
      });
      return s;
    };
  };
  const std::string sub = notes + "/sub";
  for (const Case& c : std::vector<Case>{
           {"fresh blank note", untitled_window("# ", notes), "# ", 1, notes},
           {"note with a file",
            [&] {
              const Shown s = show(a);
              act(s, [](Editor& e, ui::Window&, EditorContext& cx) { e.remember_window(cx); });
              return s;
            },
            "# ", 1, sub},
           {"untitled text without a folder", untitled_window("# Draft\n\nkept\n", std::nullopt), "# Draft\n\nkept\n",
            2, notes},
           // The new note goes where this one was to be named: its own file may be made once the folder is.
           {"untitled text whose file cannot be made", untitled_window("# Draft\n", blocked + "/x"), "# Draft\n", 2,
            blocked + "/x"},
       }) {
    SCOPED_TRACE(c.name);
    const Shown s = c.setup();
    act(s, [&](Editor& e, ui::Window&, EditorContext&) {
      if (!e.path) return;
      e.doc.replace(3, 4, "\nsaved on leaving\n");
      e.doc.place_caret(4);
    });
    act(s, [&](Editor& e, ui::Window& w, EditorContext& cx) {
      services(cx.app()).workspace->new_note(e, w, cx);  // the NewNote action's port
    });
    const auto windows = nav::editor_windows(app);
    ASSERT_EQ(windows.size(), c.windows);
    with(s.editor, [&](Editor& e) { EXPECT_EQ(e.doc.text(), c.text_after); });
    const ui::Entity<Editor>& fresh = windows.back().second;
    with(fresh, [&](Editor& e) {
      EXPECT_EQ(e.doc.text(), "# ");
      EXPECT_EQ(e.doc.head(), 2u);
      EXPECT_FALSE(e.path);
      ASSERT_TRUE(e.new_in);
      EXPECT_EQ(base::fs::canonical(*e.new_in).value_or(*e.new_in), c.new_in);
      EXPECT_TRUE(e.auto_named);
    });
    if (c.windows == 1 && c.new_in == sub) {
      EXPECT_EQ(contents(a), "# A\nsaved on leaving\n");
      with(s.editor, [&](Editor& e) { EXPECT_EQ(spots(e.back), "a.md:4"); });
    }
    // The session lists every window; the new note has no file yet.
    const Session saved = Session::load(support.file("session.json"));
    ASSERT_EQ(saved.windows.size(), c.windows);
    EXPECT_FALSE(saved.windows.back().file);
    for (auto& [w, editor] : windows) w->close();
  }
}

// Which untitled notes hold writing that exists nowhere else: text, no file and no folder to be named into.
TEST_F(HistoryTest, UnsavedUntitled) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> file;
    std::optional<std::string> new_in;
    bool unsaved;
  };
  for (const Case& c : std::vector<Case>{
           {"text, nowhere to go", "# Plan\n", std::nullopt, std::nullopt, true},
           {"blank", "#  \n", std::nullopt, std::nullopt, false},
           {"a folder to be named into", "# Plan\n", std::nullopt, "/n", false},
           {"a file", "# Plan\n", "/n/plan.md", std::nullopt, false},
       }) {
    auto editor = make(c.text, c.file);
    with(editor, [&](Editor& e) {
      e.new_in = c.new_in;
      EXPECT_EQ(e.unsaved_untitled(), c.unsaved) << c.name;
    });
  }
}

// Showing a folder: resolved (so the notes folder is recognised through a symbolic link), the folders
// leading to the open note expanded, the Files tab shown, the folder recorded as recent and the window's
// state saved.
TEST_F(HistoryTest, ShowFolder) {
  const std::string note = home.write("Documents/Pennet/x/y/n.md", "# N\n");
  const std::string link = home.file("link");
  ASSERT_EQ(::symlink(notes.c_str(), link.c_str()), 0);
  const Shown s = show(note);
  act(s, [&](Editor& e, ui::Window& w, EditorContext& cx) {
    e.outline_tab = true;
    e.show_folder(link, w, cx);
  });
  with(s.editor, [&](Editor& e) {
    ASSERT_TRUE(e.folder);
    EXPECT_EQ(e.folder->path, notes);
    EXPECT_TRUE(e.folder->notes_folder);
    EXPECT_EQ(e.folder->expanded, (std::unordered_set<std::string>{notes + "/x", notes + "/x/y"}));
    EXPECT_FALSE(e.folder->tree);
    EXPECT_TRUE(e.sidebar);
    EXPECT_FALSE(e.outline_tab);
  });
  const Session saved = Session::load(support.file("session.json"));
  EXPECT_EQ(saved.recent_folders, std::vector<std::string>{notes});
  ASSERT_EQ(saved.windows.size(), 1u);
  EXPECT_EQ(saved.windows[0], (WindowState{notes, note, true}));

  act(s, [&](Editor& e, ui::Window& w, EditorContext& cx) { e.show_folder(notes + "/x", w, cx); });
  with(s.editor, [&](Editor& e) {
    EXPECT_FALSE(e.folder->notes_folder);
    EXPECT_EQ(e.folder->expanded, std::unordered_set<std::string>{notes + "/x/y"});
  });
}

// The sidebar's changed notes: notes changed since last seen, but neither this window's note nor one a
// live window shows; without a listing, none.
TEST_F(HistoryTest, MarkChanged) {
  const std::string a = home.write("Documents/Pennet/a.md", "A\n");
  const std::string b = home.write("Documents/Pennet/b.md", "B\n");
  const std::string c = home.write("Documents/Pennet/c.md", "C\n");
  const Shown sa = show(a);
  const Shown sb = show(b);
  for (const Shown* s : {&sa, &sb}) act(*s, [](Editor& e, ui::Window&, EditorContext& cx) { e.remember_window(cx); });
  store::Store& store = store::ensure(app);
  for (const std::string& f : {a, b, c}) store.session.places[f].seen = 1;  // long before the files were written
  act(sa, [&](Editor& e, ui::Window& w, EditorContext& cx) {
    e.show_folder(notes, w, cx);
    e.folder->changed.insert("stale");
    e.mark_changed(cx);
    EXPECT_TRUE(e.folder->changed.empty());
    e.folder->tree = pennet_doc::tree::scan(notes).value();
    e.mark_changed(cx);
    EXPECT_EQ(e.folder->changed, std::unordered_set<std::string>{c});
  });
}

}  // namespace
}  // namespace pennet_editor::view
