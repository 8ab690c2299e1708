// Where notes and folders open, over real files and offscreen windows: routing to a window that shows the
// note or holds it in its folder, new windows on a folder's note, the notes folder, and the windows of
// the last session. session.json is read back after each step.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/fs.h"
#include "base/hang_guard.h"
#include "base/log_capture.h"
#include "base/test_files.h"
#include "pennet_editor/session.h"
#include "pennet_editor/view/nav.h"
#include "pennet_editor/view/store.h"
#include "pennet_editor/view/test_support.h"
#include "ui/window.h"

namespace pennet_editor::view::nav {
namespace {

class NavTest : public WorkspaceTest {
 protected:
  NavTest() {
    a = home.write("Documents/Pennet/a.md", "# A\n\nalpha\n");
    x = home.write("Documents/Pennet/sub/x.md", "# X\n\nxray\n");
    y = home.write("Documents/Pennet/sub/y.md", "# Y\n\nyankee\n");
    other_note = home.write("other.md", "# Other\n");
    EXPECT_TRUE(base::fs::create_dirs(notes + "/empty"));
  }
  ~NavTest() override { close_all(); }

  void close_all() {
    for (auto& [window, editor] : editor_windows(app)) window->close();
  }
  // A fresh working set: no windows, nothing recent.
  void reset() {
    close_all();
    store::Store& store = store::ensure(app);
    store.session = Session{};
    store.live.clear();
  }
  // Each editor window as "note in folder" ("untitled" for a note without a file, "-" without a folder),
  // paths relative to the notes folder.
  std::vector<std::string> shown() {
    std::vector<std::string> out;
    for (auto& [window, editor] : editor_windows(app)) out.push_back(describe(editor));
    return out;
  }
  std::string describe(const ui::Entity<Editor>& editor) {
    const auto rel = [&](const std::string& p) {
      if (!base::fs::starts_with(p, notes)) return base::fs::file_name(p);
      return p.size() > notes.size() ? p.substr(notes.size() + 1) : std::string(".");
    };
    return with(editor, [&](Editor& e) {
      std::string s = e.path ? rel(*e.path) : (nav::is_blank(e.doc.text()) ? "untitled" : "text");
      return s + " in " + (e.folder ? rel(e.folder->path) : std::string("-"));
    });
  }
  // The window in front, once the window system has made it active.
  std::string front(const std::string& wanted) {
    std::string now;
    app.run_until(
        [&] {
          now.clear();
          for (auto& [window, editor] : editor_windows(app))
            if (window->is_active()) now = describe(editor);
          return now == wanted;
        },
        base::kHangGuardMs);
    return now;
  }
  // The windows recorded in session.json, described like `shown`.
  std::vector<std::string> saved() {
    std::vector<std::string> out;
    for (const WindowState& w : Session::load(support.file("session.json")).windows) {
      std::string s = w.file ? base::fs::file_name(*w.file) : "untitled";
      s += " in " + (w.folder ? base::fs::file_name(*w.folder) : std::string("-"));
      out.push_back(s);
    }
    return out;
  }
  template <class F>
  decltype(auto) in_window(size_t index, F&& fn) {
    return with(editor_windows(app).at(index).second, std::forward<F>(fn));
  }

  std::string a, x, y;
  std::string other_note;  // outside the notes folder
};

// Opening a path: a note already shown only comes to the front (a jump pushes one spot), a note inside a
// window's folder goes to that window, a folder already shown comes to the front unchanged, a folder not
// shown opens on its last opened note, else its first note, else an untitled note, and a missing path
// outside every folder opens nothing.
TEST_F(NavTest, Routing) {
  struct Case {
    std::string name;
    std::function<void()> before;  // windows open beforehand
    std::function<void()> open;
    std::vector<std::string> windows;
    std::string front;               // the window in front afterwards
    std::vector<std::string> loads;  // what the sidebar's loader was asked
    std::string back;                // the first window's back stack
  };
  const auto file = [&](std::string p, std::optional<uint64_t> jump = std::nullopt) {
    return [&, p, jump] { open_file(p, jump, app); };
  };
  const auto path = [&](std::string p) { return [&, p] { open_path(p, app); }; };
  const auto window = [&](std::optional<std::string> folder, std::optional<std::string> note) {
    return [&, folder, note] { ASSERT_TRUE(nav::open_window(folder, note, std::nullopt, std::nullopt, app)); };
  };
  const std::vector<Case> cases = {
      {"note shown", window(std::nullopt, a), path(a), {"a.md in -"}, "a.md in -", {}, ""},
      {"note shown, through another spelling",
       window(std::nullopt, a),
       file(notes + "//a.md"),
       {"a.md in -"},
       "a.md in -",
       {},
       ""},
      {"note shown, with a jump", window(std::nullopt, a), file(a, 6), {"a.md in -"}, "a.md in -", {}, "a.md:2"},
      {"note in a window's folder",
       window(notes + "/sub", x),
       path(y),
       {"sub/x.md in sub"},
       "sub/x.md in sub",
       {"sidebar.open_file " + y + " jump none"},
       "x.md:2"},
      {"note in a window's folder, with a jump",
       window(notes, a),
       file(y, 4),
       {"a.md in ."},
       "a.md in .",
       {"sidebar.open_file " + y + " jump 4"},
       "a.md:2"},
      {"note outside the windows' folders",
       window(notes + "/sub", x),
       path(a),
       {"sub/x.md in sub", "a.md in -"},
       "a.md in -",
       {},
       ""},
      {"folder shown", window(notes, a), path(notes + "/"), {"a.md in ."}, "a.md in .", {}, ""},
      {"folder not shown: its first note", [] {}, path(notes + "/sub"), {"sub/x.md in sub"}, "sub/x.md in sub", {}, ""},
      {"folder not shown: its last opened note",
       [&] {
         window(std::nullopt, y)();
         close_all();
       },
       path(notes + "/sub"),
       {"sub/y.md in sub"},
       "sub/y.md in sub",
       {},
       ""},
      {"folder not shown: first note of a subfolder", [] {}, path(notes), {"sub/x.md in ."}, "sub/x.md in .", {}, ""},
      {"folder without notes", [] {}, path(notes + "/empty"), {"untitled in empty"}, "untitled in empty", {}, ""},
      {"missing note in a window's folder",
       window(notes, a),
       path(notes + "/gone.md"),
       {"a.md in ."},
       "a.md in .",
       {"sidebar.open_file " + notes + "/gone.md jump none"},
       "a.md:2"},
      {"missing note outside every folder", [] {}, path(home.file("gone.md")), {}, "other.md in -", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    // In the folder case a first note at the top would hide the subfolder's: it goes for that case.
    const bool top_note_gone = c.name == "folder not shown: first note of a subfolder";
    if (top_note_gone) {
      ASSERT_TRUE(base::fs::remove_file(a));
    }
    c.before();
    // Another window is in front when the path is opened.
    ui::Window* other = nav::open_window(std::nullopt, other_note, std::nullopt, std::nullopt, app);
    ASSERT_TRUE(other);
    ASSERT_EQ(front("other.md in -"), "other.md in -");
    const std::string json_before = session_json();
    fakes.log->clear();
    base::log::Capture log("pennet_editor::view::nav");
    c.open();
    EXPECT_EQ(front(c.front), c.front);
    if (c.name == "folder shown") {
      EXPECT_EQ(session_json(), json_before) << "nothing changes";
    }
    other->close();
    EXPECT_EQ(shown(), c.windows);
    EXPECT_EQ(fakes.calls("sidebar.open_file"), c.loads);
    if (!c.windows.empty()) {
      in_window(0, [&](Editor& e) {
        std::string back;
        for (const Spot& s : e.back) back += base::fs::file_name(s.path) + ":" + std::to_string(s.offset);
        EXPECT_EQ(back, c.back);
      });
    }
    if (c.name == "note shown, with a jump") {
      in_window(0, [](Editor& e) {
        EXPECT_EQ(e.doc.head(), 6u);
        EXPECT_EQ(e.page.top_row(), e.doc.row_of(6));
      });
    }
    if (c.windows.empty()) {
      EXPECT_NE(log.text().find("could not open " + home.file("gone.md") + ": Cannot locate this file"),
                std::string::npos)
          << log.text();
    } else {
      EXPECT_EQ(log.text(), "");
    }
    if (top_note_gone) a = home.write("Documents/Pennet/a.md", "# A\n\nalpha\n");
    EXPECT_EQ(saved().size(), c.windows.size());
  }
}

// The notes folder opens on its note; an empty one, made when missing, on an untitled note in it.
TEST_F(NavTest, OpenNotes) {
  open_notes(app);
  EXPECT_EQ(shown(), std::vector<std::string>{"a.md in ."});
  in_window(0, [](Editor& e) { EXPECT_TRUE(e.folder->notes_folder); });
  reset();
  const std::string chosen = home.file("Elsewhere/Notes");
  store::ensure(app).session.notes = chosen;
  open_notes(app);
  ASSERT_TRUE(base::fs::is_dir(chosen));
  in_window(0, [&](Editor& e) {
    EXPECT_FALSE(e.path);
    EXPECT_EQ(e.doc.text(), "# ");
    EXPECT_EQ(e.new_in, base::fs::canonical(chosen).value());
    EXPECT_EQ(e.folder->path, base::fs::canonical(chosen).value());
    EXPECT_TRUE(e.folder->notes_folder);
  });
  EXPECT_EQ(saved(), std::vector<std::string>{"untitled in Notes"});
}

// The windows of the last session come back in its order: a folder that is gone leaves its note in a
// window without a folder (nothing when the note is gone too), a note that is gone or lies outside its
// folder gives way to the folder's note, and the sidebar flag is kept.
TEST_F(NavTest, Restore) {
  struct Case {
    const char* name;
    WindowState state;
    std::vector<std::string> windows;
  };
  const std::string gone = home.file("gone");
  for (const Case& c : std::vector<Case>{
           {"as saved", {notes + "/sub", y, true}, {"sub/y.md in sub"}},
           {"folder gone, note kept", {gone, a, false}, {"a.md in -"}},
           {"folder and note gone", {gone, gone + "/n.md", true}, {}},
           {"note gone", {notes + "/sub", notes + "/sub/gone.md", true}, {"sub/x.md in sub"}},
           {"note outside its folder", {notes + "/sub", a, true}, {"sub/x.md in sub"}},
           {"no folder, no note", {std::nullopt, std::nullopt, true}, {}},
           {"empty folder", {notes + "/empty", std::nullopt, false}, {"untitled in empty"}},
       }) {
    SCOPED_TRACE(c.name);
    reset();
    store::ensure(app).session.windows = {c.state};
    EXPECT_EQ(restore(app), c.windows.size());
    EXPECT_EQ(shown(), c.windows);
    if (!c.windows.empty()) in_window(0, [&](Editor& e) { EXPECT_EQ(e.sidebar, c.state.sidebar); });
    EXPECT_EQ(saved().size(), c.windows.size());
  }

  reset();
  store::ensure(app).session.windows = {{std::nullopt, y, false}, {notes, a, true}};
  EXPECT_EQ(restore(app), 2u);
  EXPECT_EQ(shown(), (std::vector<std::string>{"sub/y.md in -", "a.md in ."}));
  EXPECT_EQ(saved(), (std::vector<std::string>{"y.md in -", "a.md in Pennet"}));
}

// The first note of a folder: top-level notes before any folder's, then folders in the tree's order,
// depth first; none for a folder without notes or one that cannot be read.
TEST_F(NavTest, FirstDocument) {
  const std::string root = home.file("tree");
  struct Case {
    std::vector<std::string> files;
    std::optional<std::string> first;
  };
  for (const Case& c : std::vector<Case>{
           {{"b/z.md", "Zed.md", "a.md"}, "a.md"},
           {{"b/z.md", "a/deep/n.md", "a/m.txt"}, "a/deep/n.md"},
           {{"b/c/z.md", "b/y.md"}, "b/y.md"},
           {{"notes.txt", "sub/readme"}, std::nullopt},
       }) {
    std::filesystem::remove_all(root);
    for (const std::string& f : c.files) home.write("tree/" + f, "# T\n");
    const auto first = first_document(root);
    if (c.first) {
      ASSERT_TRUE(first) << c.files.front();
      EXPECT_EQ(*first, base::fs::canonical(root).value() + "/" + *c.first);
    } else {
      EXPECT_FALSE(first) << *first;
    }
  }
  EXPECT_FALSE(first_document(home.file("missing")));
}

}  // namespace
}  // namespace pennet_editor::view::nav
