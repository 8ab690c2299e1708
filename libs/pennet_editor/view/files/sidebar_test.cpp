// The sidebar in offscreen windows over small temporary folders: the listing and its rescans, the rows,
// the tabs and the outline, driven with synthetic mouse events and read back through the inspector.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/fs.h"
#include "base/hang_guard.h"
#include "base/scoped_env.h"
#include "base/temp_dir.h"
#include "pennet_doc/file.h"
#include "pennet_editor/view/files.h"
#include "pennet_editor/view/keys.h"
#include "pennet_editor/view/store.h"
#include "pennet_editor/view/test_support.h"
#include "ui/div.h"
#include "ui/window.h"

namespace pennet_editor::view::files {
namespace {

using base::TempDir;
using pennet_doc::tree::Line;

// A window whose tree is the sidebar of an Editor beside an empty page.
struct Host {
  ui::Entity<Editor> editor;
  ui::AnyElement render(ui::Window& window, ui::Context<Host>&) {
    window.record_rendered(editor.id());
    return editor.update([&](Editor& e, EditorContext& cx) {
      const auto t = tokens::current(cx.app());
      return ui::into_element(
          ui::div().size_full().flex_row().child(render_sidebar(e, window, cx, *t)).child(ui::div().flex_1()));
    });
  }
};

// Scans go through here: counted, and held back for a chosen folder until released.
struct HeldDisk {
  std::mutex mutex;
  std::vector<std::string> scanned;
  std::string held;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
};

// The empty folder's line, its key in the platform's key names.
#ifdef __APPLE__
constexpr const char* kEmptyFolder = "No Markdown files here yet. ⌘N starts one.";
#else
constexpr const char* kEmptyFolder = "No Markdown files here yet. Ctrl+N starts one.";
#endif

class SidebarTest : public ViewTest {
 protected:
  SidebarTest() {
    use_disk(disk);
    store::init(app);
    bind_keys(app);
  }

  // Installs the sidebar port over a disk whose jobs for `held` wait until it is released.
  void use_disk(std::shared_ptr<HeldDisk> held) {
    disk = held;
    Disk d;
    d.scan = [held](const std::string& folder, const pennet_doc::Tree* previous) {
      {
        std::lock_guard lock(held->mutex);
        held->scanned.push_back(folder);
      }
      if (folder == held->held) held->released.wait();
      return pennet_doc::tree::scan(folder, previous);
    };
    d.read = [held](const std::string& path) {
      if (path == held->held) held->released.wait();
      return pennet_doc::file::read(path);
    };
    port = make_sidebar(std::move(d));
    Services s = services(app);
    s.sidebar = port;
    app.set_global(std::move(s));
  }

  // An editor on the note (or untitled) in a hidden window that draws its sidebar.
  ui::Window& open(std::optional<std::string> note, std::string text = "# Note\n", ui::Size size = {900, 500}) {
    editor = make(std::move(text), std::move(note));
    ui::WindowOptions options = window_options(std::nullopt);
    options.show = false;
    options.size = size;
    ui::Window& w = ui::Window::open<Host>(app, options, [&](ui::Window&, ui::Context<Host>&) { return Host{editor}; });
    with(editor, [](Editor& e) { e.sidebar = true; });
    draw(w);
    return w;
  }
  // The folder in the sidebar, the folders leading to the note expanded.
  void show(ui::Window& w, const std::string& folder) {
    editor.update([&](Editor& e, EditorContext& cx) { e.show_folder(folder, w, cx); });
  }
  void open_file(ui::Window& w, const std::string& note, std::optional<Offset> jump = std::nullopt) {
    editor.update([&](Editor& e, EditorContext& cx) {
      e.page.set_pending_jump(jump);
      port->open_file(e, note, w, cx);
    });
  }
  // Runs the event loop until the editor shows the note.
  bool shows_note(const std::string& note) {
    return app.run_until([&] { return with(editor, [&](Editor& e) { return e.path == note; }); }, base::kHangGuardMs);
  }
  void rescan() {
    editor.update([&](Editor& e, EditorContext& cx) { port->rescan(e, cx); });
  }
  // Runs the event loop until no scan is running.
  void settle() {
    ASSERT_TRUE(app.run_until([&] { return with(editor, [](Editor& e) { return !e.folder || !e.folder->scanning; }); },
                              base::kHangGuardMs));
  }
  void scan_now(ui::Window& w) {
    rescan();
    settle();
    draw(w);
  }
  std::vector<std::string> row_names() {
    return with(editor, [](Editor& e) {
      std::vector<std::string> out;
      for (const Line& l : e.folder->rows) out.push_back(l.name + (l.folder ? (l.expanded ? "/-" : "/+") : ""));
      return out;
    });
  }
  size_t scans() {
    std::lock_guard lock(disk->mutex);
    return disk->scanned.size();
  }
  // The texts of every element with an id, in paint order.
  static std::string texts(const ui::Window& w) {
    std::string out;
    for (const auto& e : w.inspector()) out += e.id + "=" + e.text + "\n";
    return out;
  }
  static bool shows(const ui::Window& w, std::string_view id) { return w.inspect_id(id).has_value(); }
  // A left click at the middle of the element with this id.
  static void click(ui::Window& w, std::string_view id, int clicks = 1) {
    const auto e = w.inspect_id(id);
    ASSERT_TRUE(e) << id;
    const ui::Point at{e->bounds.origin.x + e->bounds.size.width / 2, e->bounds.origin.y + e->bounds.size.height / 2};
    for (int i = 0; i < clicks; ++i) {
      w.dispatch_mouse_event(ui::MouseDownEvent{ui::MouseButton::Left, at, {}, i + 1});
      w.dispatch_mouse_event(ui::MouseUpEvent{ui::MouseButton::Left, at, {}, i + 1});
    }
    draw(w);
  }

  base::TempDir dir;
  base::TempDir support;
  base::ScopedEnv env{{"HOME", dir.path()}, {"PENNET_HOME", support.path()}};
  std::shared_ptr<HeldDisk> disk = std::make_shared<HeldDisk>();
  std::shared_ptr<Sidebar> port;
};

// ---- Listing

TEST(RowChange, ReplacedRunOnly) {
  auto rows = [](std::vector<std::string> names) {
    std::vector<Line> out;
    for (auto& n : names) {
      Line l;
      l.folder = n.ends_with("/");
      l.path = "/N/" + n;
      if (l.folder) l.path.pop_back();
      out.push_back(l);
    }
    return out;
  };
  struct Case {
    const char* name;
    std::vector<std::string> old_rows, new_rows;
    RowChange want;
  };
  for (const Case& c : std::vector<Case>{
           {"first listing", {}, {"a/", "b.md"}, {0, 0, 2}},
           {"unchanged", {"a/", "b.md"}, {"a/", "b.md"}, {2, 0, 0}},
           {"expand", {"a/", "b.md"}, {"a/", "a/x.md", "a/y.md", "b.md"}, {1, 0, 2}},
           {"collapse", {"a/", "a/x.md", "b.md"}, {"a/", "b.md"}, {1, 1, 0}},
           {"one note added", {"a.md", "c.md"}, {"a.md", "b.md", "c.md"}, {1, 0, 1}},
           {"doubled separator is the same row", {"a/", "b.md"}, {"a//", "b.md"}, {2, 0, 0}},
           {"a note turned folder", {"a.md", "b"}, {"a.md", "b/"}, {1, 1, 1}},
           {"repeated rows: the runs never overlap", {"a.md", "a.md"}, {"a.md", "a.md", "a.md"}, {2, 0, 1}},
           {"all gone", {"a.md"}, {}, {0, 1, 0}},
       }) {
    EXPECT_EQ(row_change(rows(c.old_rows), rows(c.new_rows)), c.want) << c.name;
  }
}

// The first listing opens the folders leading to the open note and scrolls its row into view.
TEST_F(SidebarTest, FirstListingRevealsTheOpenNote) {
  for (int i = 0; i < 40; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "f%02d/n.md", i);
    dir.write(std::string("notes/") + name, "# N\n");
  }
  const std::string note = dir.write("notes/z/y/x/deep.md", "# Deep\n");
  ui::Window& w = open(*base::fs::canonical(note));
  show(w, dir.file("notes"));
  scan_now(w);
  auto names = row_names();
  ASSERT_EQ(names.size(), 44u);
  EXPECT_EQ(std::vector<std::string>(names.begin() + 40, names.end()),
            (std::vector<std::string>{"z/-", "y/-", "x/-", "deep.md"}));
  const auto row = w.inspect_id("tree-line:43");
  ASSERT_TRUE(row) << texts(w);
  EXPECT_NE(row->text.find("Deep"), std::string::npos);
  EXPECT_LE(row->bounds.origin.y + row->bounds.size.height, 500.f);
  EXPECT_FALSE(shows(w, "tree-line:0"));
}

// Without an open note in it, a folder's first listing starts at its first row, also after a failed scan.
TEST_F(SidebarTest, FirstListingStartsAtTheTop) {
  for (int i = 0; i < 60; ++i) dir.write("n/note " + std::to_string(100 + i) + ".md", "# N\n");
  ui::Window& w = open(std::nullopt);
  show(w, dir.file("n"));
  scan_now(w);
  EXPECT_TRUE(shows(w, "tree-line:0")) << texts(w);
  ASSERT_TRUE(base::fs::rename(dir.file("n"), dir.file("away")));
  scan_now(w);
  ASSERT_TRUE(base::fs::rename(dir.file("away"), dir.file("n")));
  scan_now(w);
  EXPECT_TRUE(shows(w, "tree-line:0")) << texts(w);
}

// A scan of a folder no longer shown is dropped; the folder shown gets its own scan.
TEST_F(SidebarTest, ScanOfAFolderNoLongerShownIsDropped) {
  dir.write("a/one.md", "# One\n");
  dir.write("b/two.md", "# Two\n");
  ui::Window& w = open(std::nullopt);
  show(w, dir.file("a"));
  disk->held = *base::fs::canonical(dir.file("a"));
  rescan();
  show(w, dir.file("b"));
  scan_now(w);
  EXPECT_EQ(row_names(), std::vector<std::string>{"two.md"});
  disk->release.set_value();
  ASSERT_TRUE(app.finish_background(base::kHangGuardMs));  // A's result arrives and is dropped
  draw(w);
  EXPECT_EQ(row_names(), std::vector<std::string>{"two.md"});
  EXPECT_FALSE(with(editor, [](Editor& e) { return e.folder->scanning; }));
  EXPECT_EQ(scans(), 2u);
}

// While a scan runs, asking again starts none.
TEST_F(SidebarTest, RescanWhileScanningStartsNone) {
  dir.write("a/one.md", "# One\n");
  ui::Window& w = open(std::nullopt);
  show(w, dir.file("a"));
  disk->held = *base::fs::canonical(dir.file("a"));
  rescan();
  rescan();
  rescan();
  disk->release.set_value();
  settle();
  draw(w);
  EXPECT_EQ(scans(), 1u);
  EXPECT_EQ(row_names(), std::vector<std::string>{"one.md"});
}

// An unchanged poll rebuilds nothing and asks for no frame; an added note splices its one row in, and the
// rows above keep their measured heights; expanded folders stay expanded.
TEST_F(SidebarTest, PollsSpliceOnlyWhatChanged) {
  dir.write("n/a/one.md", "# One\n");
  dir.write("n/a/three.md", "# Three\n");
  dir.write("n/z.md", "# Z\n");
  ui::Window& w = open(std::nullopt);
  show(w, dir.file("n"));
  scan_now(w);
  click(w, "tree-line:0");
  EXPECT_EQ(row_names(), (std::vector<std::string>{"a/-", "one.md", "three.md", "z.md"}));

  const uint64_t frames = w.frame_count();
  rescan();
  settle();
  w.draw_if_needed();
  EXPECT_EQ(w.frame_count(), frames);
  EXPECT_EQ(scans(), 2u);

  dir.write("n/a/page.md", "# Page\n");
  const auto heights = with(editor, [](Editor& e) {
    return std::vector{e.folder->list.item_height(0), e.folder->list.item_height(1), e.folder->list.item_height(2)};
  });
  ASSERT_TRUE(heights[0] && heights[1] && heights[2]);
  std::vector<Line> before = with(editor, [](Editor& e) { return e.folder->rows; });
  rescan();
  settle();
  std::vector<Line> after = with(editor, [](Editor& e) { return e.folder->rows; });
  EXPECT_EQ(row_change(before, after), (RowChange{2, 0, 1}));
  with(editor, [&](Editor& e) {
    EXPECT_EQ(e.folder->list.item_count(), 5u);
    EXPECT_EQ(e.folder->list.item_height(0), heights[0]);
    EXPECT_EQ(e.folder->list.item_height(1), heights[1]);
    EXPECT_EQ(e.folder->list.item_height(3), heights[2]);
  });
  draw(w);
  EXPECT_EQ(row_names(), (std::vector<std::string>{"a/-", "one.md", "page.md", "three.md", "z.md"}));
}

// A folder deleted while shown shows the scan's error over the empty line; when it is back the next scan
// lists it again.
TEST_F(SidebarTest, DeletedFolderAndItsReturn) {
  dir.write("n/one.md", "# One\n");
  ui::Window& w = open(std::nullopt);
  show(w, dir.file("n"));
  scan_now(w);
  ASSERT_TRUE(base::fs::rename(dir.file("n"), dir.file("away")));
  scan_now(w);
  std::string shown = texts(w);
  EXPECT_NE(shown.find("files=Cannot locate this folder: "), std::string::npos) << shown;
  EXPECT_NE(shown.find(kEmptyFolder), std::string::npos) << shown;
  EXPECT_TRUE(row_names().empty());
  ASSERT_TRUE(base::fs::rename(dir.file("away"), dir.file("n")));
  scan_now(w);
  shown = texts(w);
  EXPECT_EQ(shown.find("Cannot locate"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("No Markdown files"), std::string::npos) << shown;
  EXPECT_EQ(row_names(), std::vector<std::string>{"one.md"});
}

// ---- The column and its tabs

// What each tab shows when there is little or nothing to list.
TEST_F(SidebarTest, TextsByState) {
  {
    ui::Window& w = open(std::nullopt, "");
    const std::string shown = texts(w);
    EXPECT_NE(shown.find("folder-switch=No folder\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("No folder open."), std::string::npos) << shown;
    EXPECT_TRUE(shows(w, "open-folder"));
    EXPECT_FALSE(shows(w, "open-parent"));
    EXPECT_EQ(w.inspect_id("open-folder")->text, "Open Folder…");
    w.close();
  }
  {
    const std::string note = dir.write("Project/n.md", "# N\n");
    ui::Window& w = open(note);
    EXPECT_EQ(w.inspect_id("open-parent")->text, "Open Project");
    // A folder whose first scan has not finished lists nothing yet.
    show(w, dir.file("Project"));
    disk->held = *base::fs::canonical(dir.file("Project"));
    rescan();
    draw(w);
    EXPECT_EQ(w.inspect_id("files")->text, kEmptyFolder);
    EXPECT_EQ(w.inspect_id("folder-switch")->text, "Project");
    disk->release.set_value();
    settle();
    // A tree cut short says so under the list.
    editor.update([&](Editor& e, EditorContext& cx) {
      pennet_doc::Tree cut = *e.folder->tree;
      cut.truncated = true;
      take_scan(e, e.folder->path, std::move(cut), cx);
    });
    draw(w);
    EXPECT_NE(w.inspect_id("files")->text.find("Too many files to show them all."), std::string::npos);
    // The outline of an untitled note without headings.
    with(editor, [](Editor& e) {
      e.outline_tab = true;
      e.path.reset();
      e.doc = state::Document("plain text\n");
    });
    draw(w);
    EXPECT_EQ(w.inspect_id("outline")->text, "No headings yet.");
    EXPECT_NE(texts(w).find("New note"), std::string::npos);
  }
}

// A scan that changes the listing reaches an open quick-open panel, which lists the folder anew; with the
// panel closed, or a scan that changes nothing, it is not asked.
TEST_F(SidebarTest, AScanThatChangesTheListingReachesAnOpenQuickOpen) {
  const std::string note = dir.write("Project/n.md", "# N\n");
  ui::Window& w = open(note);
  fakes.quick->opened = true;
  show(w, dir.file("Project"));
  scan_now(w);
  const auto asked = [&] { return std::count(fakes.log->begin(), fakes.log->end(), "quick.folder_scanned"); };
  EXPECT_EQ(asked(), 1);
  scan_now(w);
  EXPECT_EQ(asked(), 1);
  fakes.quick->opened = false;
  dir.write("Project/m.md", "# M\n");
  scan_now(w);
  EXPECT_EQ(asked(), 1);
  EXPECT_EQ(with(editor, [](Editor& e) { return e.folder->rows.size(); }), 2u);
}

// The tab not shown is muted, and turns color.text while the pointer is over it.
TEST_F(SidebarTest, InactiveTabTakesTheTextColourWhileHovered) {
  ui::Window& w = open(std::nullopt);
  // The darkest pixel of the tab's label.
  const auto darkest = [&] {
    const ui::Bounds b = w.inspect_id("tab-outline")->bounds;
    const ui::Image img = w.snapshot();
    int gray = 255;
    for (int y = int(b.top()) + 2; y < int(b.bottom()) - 2; ++y)
      for (int x = int(b.left()) + 2; x < int(b.right()) - 2; ++x) {
        const ui::Rgba8 p = img.pixel(x, y);
        gray = std::min(gray, (p.r * 30 + p.g * 59 + p.b * 11) / 100);
      }
    return gray;
  };
  const ui::Rgba8 text = ui::to_rgba8(theme().color.text), muted = ui::to_rgba8(theme().color.muted);
  const int text_gray = (text.r * 30 + text.g * 59 + text.b * 11) / 100;
  const int muted_gray = (muted.r * 30 + muted.g * 59 + muted.b * 11) / 100;
  ASSERT_LT(text_gray + 40, muted_gray) << "the theme's text is darker than its muted text";
  EXPECT_GE(darkest(), muted_gray - 10);
  const ui::Bounds tab = w.inspect_id("tab-outline")->bounds;
  w.dispatch_mouse_move(ui::Point{tab.left() + 2, tab.top() + 2});
  draw(w);
  EXPECT_TRUE(w.inspect_id("tab-outline")->hovered);
  EXPECT_LT(darkest(), muted_gray - 20);
  EXPECT_NEAR(darkest(), text_gray, 25);
}

// A tab click switches the tab and records the window's state; pressing a tab never moves the window,
// pressing the strip beside it does.
TEST_F(SidebarTest, TabsSwitchAndRecordTheWindow) {
  const std::string note = dir.write("n/a.md", "# A\n\n## Part\n");
  ui::Window& w = open(note, "# A\n\n## Part\n");
  show(w, dir.file("n"));
  click(w, "tab-outline");
  EXPECT_TRUE(with(editor, [](Editor& e) { return e.outline_tab; }));
  EXPECT_TRUE(shows(w, "heading:1")) << texts(w);
  const auto& live = app.global<store::Store>().live;
  ASSERT_EQ(live.size(), 1u);
  EXPECT_TRUE(live[0].second.sidebar);
  EXPECT_EQ(live[0].second.folder, *base::fs::canonical(dir.file("n")));
  EXPECT_EQ(w.system_moves(), 0u);
  // A drag that starts on a tab moves nothing either.
  const auto tab = w.inspect_id("tab-files")->bounds.origin;
  w.dispatch_mouse_event(ui::MouseDownEvent{ui::MouseButton::Left, {tab.x + 3, tab.y + 3}, {}, 1});
  w.dispatch_mouse_event(ui::MouseMoveEvent{{tab.x + 40, tab.y + 40}, ui::MouseButton::Left, {}});
  w.dispatch_mouse_event(ui::MouseUpEvent{ui::MouseButton::Left, {tab.x + 40, tab.y + 40}, {}, 1});
  EXPECT_EQ(w.system_moves(), 0u);
  click(w, "tab-files");
  EXPECT_FALSE(with(editor, [](Editor& e) { return e.outline_tab; }));
  click(w, "tab-files");  // the tab shown: the same again
  EXPECT_FALSE(with(editor, [](Editor& e) { return e.outline_tab; }));
  EXPECT_EQ(w.system_moves(), 0u);
  const ui::Point strip{theme().sidebar.pad_x + 2, 5};
  const ui::Point away{strip.x + 30, strip.y + 30};
  w.dispatch_mouse_event(ui::MouseDownEvent{ui::MouseButton::Left, strip, {}, 1});
  w.dispatch_mouse_event(ui::MouseMoveEvent{away, ui::MouseButton::Left, {}});
  w.dispatch_mouse_event(ui::MouseUpEvent{ui::MouseButton::Left, away, {}, 1});
  EXPECT_EQ(w.system_moves(), 1u);
}

TEST(OutlineIndent, StepsBelowTheBaseLevel) {
  struct Case {
    std::vector<uint8_t> levels;
    std::vector<size_t> steps;
  };
  for (const Case& c : std::vector<Case>{{{2, 3, 6}, {0, 1, 4}}, {{1, 6}, {0, 4}}, {{3, 2}, {1, 0}}}) {
    const uint8_t base = *std::min_element(c.levels.begin(), c.levels.end());
    std::vector<size_t> got;
    for (uint8_t l : c.levels) got.push_back(indent_steps(l, base));
    EXPECT_EQ(got, c.steps);
  }
  EXPECT_EQ(indent_steps(1, 2), 0u);  // above the base counts as none
}

// The current heading is the last one starting at or before the top row of the page.
TEST_F(SidebarTest, CurrentHeadingFollowsTheTopRow) {
  struct Case {
    std::string text;
    uint64_t top_row;
    std::optional<size_t> want;
  };
  const std::string doc = "# A\n\ntext\n\n## B\n\nmore\n";
  for (const Case& c : std::vector<Case>{
           {doc, 0, 0},  // the heading at the very top is current
           {doc, 1, 0},
           {doc, 2, 1},
           {doc, 99, 1},                         // past the last row: the last row
           {"intro\n\n# A\n", 0, std::nullopt},  // above the first heading
           {"intro\n\n# A\n", 1, 0},
       }) {
    auto e = make(c.text);
    with(e, [&](Editor& ed) {
      ed.page.set_top_row(c.top_row);
      const auto headings = ed.headings();
      EXPECT_EQ(current_heading(ed, headings), c.want) << c.text << " row " << c.top_row;
    });
  }
}

// ---- Rows

TEST(TreeRows, TitlesAndMetaLines) {
  base::ScopedEnv env{{"TZ", "UTC0"}};
  base::FakeClock clock;
  clock.set_wall_ms(int64_t{1710417600} * 1000);  // Thursday 14 March 2024, 12:00 UTC
  const pennet_doc::FileTime today{1710417600 - 3600, 0};
  struct Case {
    const char* name;
    Line line;
    bool changed;
    std::string title, meta;
  };
  auto note = [](std::string name, std::optional<pennet_doc::DocInfo> info) {
    Line l;
    l.name = name;
    l.path = "/N/" + name;
    l.info = std::move(info);
    return l;
  };
  for (const Case& c : std::vector<Case>{
           {"facts not read", note("plan.v2.md", std::nullopt), false, "plan.v2", ""},
           {"heading and paragraph", note("p.md", pennet_doc::DocInfo{"Plans", "Buy milk", today}), false, "Plans",
            "11:00 AM · Buy milk"},
           {"no paragraph", note("p.md", pennet_doc::DocInfo{"Plans", "", today}), false, "Plans", "11:00 AM"},
           {"no time", note("p.md", pennet_doc::DocInfo{"", "Buy milk", std::nullopt}), false, "p", "Buy milk"},
           {"changed", note("p.md", pennet_doc::DocInfo{std::nullopt, "Buy milk", today}), true, "p",
            "Changed outside Pennet · 11:00 AM"},
           {"a dot name counts whole", note(".md", std::nullopt), false, ".md", ""},
       }) {
    EXPECT_EQ(shown_title(c.line), c.title) << c.name;
    EXPECT_EQ(meta_line(c.line, c.changed, clock), c.meta) << c.name;
  }
}

// A changed note marks its collapsed folder; once the folder is expanded the mark moves to the note.
TEST_F(SidebarTest, ChangedMarkMovesFromFolderToNote) {
  const std::string other = dir.write("n/a/b/other.md", "# Other\n");
  dir.write("n/z.md", "# Z\n");
  ui::Window& w = open(std::nullopt);
  show(w, dir.file("n"));
  scan_now(w);
  const std::string changed = *base::fs::canonical(other);
  with(editor, [&](Editor& e) { e.folder->changed = {changed}; });
  auto marks = [&] {
    return with(editor, [](Editor& e) {
      std::vector<std::string> out;
      for (const Line& l : e.folder->rows)
        if (row_changed(*e.folder, l)) out.push_back(l.name);
      return out;
    });
  };
  EXPECT_EQ(marks(), std::vector<std::string>{"a"});
  click(w, "tree-line:0");
  EXPECT_EQ(marks(), std::vector<std::string>{"b"});
  click(w, "tree-line:1");
  EXPECT_EQ(marks(), std::vector<std::string>{"other.md"});
  EXPECT_NE(w.inspect_id("tree-line:2")->text.find("Changed outside Pennet · "), std::string::npos);
  // Collapsing again gives the mark back to the folder; the rows below it go, the ones above stay.
  click(w, "tree-line:0");
  EXPECT_EQ(row_names(), (std::vector<std::string>{"a/+", "z.md"}));
  EXPECT_EQ(marks(), std::vector<std::string>{"a"});
}

// The notes folder is labelled "Notes" even when the window reached it through a link.
TEST_F(SidebarTest, NotesFolderThroughALinkIsNotes) {
  dir.write("Documents/Pennet/a.md", "# A\n");
  ASSERT_EQ(::symlink(dir.file("Documents/Pennet").c_str(), dir.file("link").c_str()), 0);
  ui::Window& w = open(std::nullopt);
  show(w, dir.file("link"));
  draw(w);
  EXPECT_EQ(w.inspect_id("folder-switch")->text, "Notes");
  show(w, dir.file("Documents"));
  draw(w);
  EXPECT_EQ(w.inspect_id("folder-switch")->text, "Documents");
}

// ---- Opening notes

// Of two loads started one after the other, the later one is shown whichever read finishes first.
TEST_F(SidebarTest, NewestLoadWins) {
  for (bool hold_first : {true, false}) {
    SCOPED_TRACE(hold_first ? "A finishes last" : "B finishes last");
    TempDir notes;
    const std::string a = *base::fs::canonical(notes.write("a.md", "# A\n"));
    const std::string b = *base::fs::canonical(notes.write("b.md", "# B\n"));
    auto fresh = std::make_shared<HeldDisk>();
    use_disk(fresh);

    ui::Window& w = open(std::nullopt, "");
    fresh->held = hold_first ? a : b;
    open_file(w, a);
    open_file(w, b);
    if (hold_first) {
      ASSERT_TRUE(shows_note(b));
      fresh->release.set_value();
      ASSERT_TRUE(app.finish_background(base::kHangGuardMs));
    } else {
      app.run_for(200);
      EXPECT_EQ(with(editor, [](Editor& e) { return e.path; }), std::nullopt);  // A's result was dropped
      fresh->release.set_value();
      ASSERT_TRUE(shows_note(b));
    }
    EXPECT_EQ(with(editor, [](Editor& e) { return e.path; }), b);
    EXPECT_EQ(with(editor, [](Editor& e) { return e.doc.text(); }), "# B\n");
    w.close();
  }
}

// A note deleted since it was listed: the window keeps its note and shows why.
TEST_F(SidebarTest, DeletedNoteIsAProblemAndTheNoteStays) {
  const std::string shown = *base::fs::canonical(dir.write("n/shown.md", "# Shown\n"));
  ui::Window& w = open(shown, "# Shown\n");
  open_file(w, dir.file("n/gone.md"));
  ASSERT_TRUE(
      app.run_until([&] { return with(editor, [](Editor& e) { return e.status.has_value(); }); }, base::kHangGuardMs));
  with(editor, [&](Editor& e) {
    EXPECT_EQ(e.status->first.kind, sync::Outcome::Kind::Problem);
    EXPECT_TRUE(e.status->first.message.starts_with("Cannot locate this file: ")) << e.status->first.message;
    EXPECT_EQ(e.path, shown);
    EXPECT_EQ(e.doc.text(), "# Shown\n");
  });
}

// The note shown, reached through a link or a doubled separator, is not read into the window again; a
// jump asked for is taken.
TEST_F(SidebarTest, ShownNoteIsNotReloaded) {
  const std::string note = *base::fs::canonical(dir.write("n/a.md", "# A\n\nfirst\n\nsecond\n"));
  ASSERT_EQ(::symlink(dir.file("n").c_str(), dir.file("via").c_str()), 0);
  ui::Window& w = open(note, "# A\n\nfirst\n\nsecond\n");
  with(editor, [](Editor& e) { e.doc.replace(0, 0, "unsaved "); });
  for (const std::string& spelling : {dir.file("via/a.md"), dir.file("n//a.md")}) {
    open_file(w, spelling, 19);
    ASSERT_TRUE(app.run_until([&] { return with(editor, [](Editor& e) { return !e.page.pending_jump(); }); },
                              base::kHangGuardMs));
    with(editor, [&](Editor& e) {
      EXPECT_TRUE(e.doc.text().starts_with("unsaved # A")) << spelling;
      EXPECT_EQ(e.doc.head(), 19u);
      EXPECT_EQ(e.doc.anchor(), 19u);
      EXPECT_EQ(e.page.top_row(), e.doc.row_of(19));
      e.doc.place_caret(0);
    });
  }
}

// Writing in an untitled note with nowhere to be saved stays in its window; the note opens in a new one.
TEST_F(SidebarTest, TypedUntitledTextKeepsItsWindow) {
  const std::string note = *base::fs::canonical(dir.write("n/a.md", "# A\n"));
  ui::Window& w = open(std::nullopt, "");
  with(editor, [](Editor& e) { e.doc.replace(0, 0, "typed here"); });
  const size_t windows = app.windows().size();
  open_file(w, note);
  ASSERT_TRUE(app.run_until([&] { return app.windows().size() == windows + 1; }, base::kHangGuardMs));
  EXPECT_EQ(with(editor, [](Editor& e) { return e.doc.text(); }), "typed here");
  EXPECT_FALSE(with(editor, [](Editor& e) { return e.path.has_value(); }));
  auto other = app.windows().back()->root<Editor>();
  ASSERT_TRUE(other);
  EXPECT_EQ(other->update([](Editor& e, EditorContext&) { return e.path; }), note);
  app.windows().back()->close();
}

// A note opened from deep inside the shown folder expands the folders leading to it and lists it.
TEST_F(SidebarTest, OpeningExpandsTheNotesFolders) {
  const std::string note = *base::fs::canonical(dir.write("n/a/b/c/deep.md", "# Deep\n"));
  dir.write("n/top.md", "# Top\n");
  ui::Window& w = open(std::nullopt, "");
  show(w, dir.file("n"));
  scan_now(w);
  EXPECT_EQ(row_names(), (std::vector<std::string>{"a/+", "top.md"}));
  open_file(w, note);
  ASSERT_TRUE(shows_note(note));
  EXPECT_EQ(row_names(), (std::vector<std::string>{"a/-", "b/-", "c/-", "deep.md", "top.md"}));
  draw(w);
  const auto row = w.inspect_id("tree-line:3");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->text.find("Deep"), 0u);
  // A click on another row opens that note.
  click(w, "tree-line:4");
  ASSERT_TRUE(shows_note(*base::fs::canonical(dir.file("n/top.md"))));
  EXPECT_EQ(with(editor, [](Editor& e) { return e.back.size(); }), 1u);
}

// ---- Headings

// A heading jump puts its row at the top with the caret there and nothing selected; Back returns.
TEST_F(SidebarTest, HeadingJumpFromTheOutline) {
  std::string text = "# Top\n\n";
  for (int i = 0; i < 40; ++i) text += "line " + std::to_string(i) + "\n\n";
  text += "## Far\n\nend\n";
  const std::string note = *base::fs::canonical(dir.write("n/h.md", text));
  ui::Window& w = open(note, text);
  with(editor, [](Editor& e) {
    e.outline_tab = true;
    e.doc.select({8, 10});
    e.doc.set_marked(pennet_doc::Range{8, 10});
  });
  draw(w);
  click(w, "heading:1");
  const Offset far = text.find("## Far") + 3;
  with(editor, [&](Editor& e) {
    EXPECT_EQ(e.doc.head(), far);
    EXPECT_EQ(e.doc.anchor(), far);
    EXPECT_FALSE(e.doc.marked());
    EXPECT_EQ(e.page.top_row(), e.doc.row_of(far));
    EXPECT_EQ(e.page.top_dy(), 0);
    EXPECT_FALSE(e.page.reveal_asked());
  });
  editor.update([&](Editor& e, EditorContext& cx) { e.go_back(w, cx); });
  EXPECT_EQ(with(editor, [](Editor& e) { return e.doc.head(); }), 10u);
  // A stored offset past the end of the text goes to the end.
  editor.update([&](Editor& e, EditorContext& cx) { e.jump_to_heading(1 << 20, w, cx); });
  EXPECT_EQ(with(editor, [](Editor& e) { return e.doc.head(); }), text.size());
}

// The headings menu: one item per heading, indented by level, the current section selected, at the
// pointer below the header; a note without headings opens none.
TEST_F(SidebarTest, HeadingsMenu) {
  struct Case {
    std::string text;
    std::vector<float> indents;
  };
  for (const Case& c : std::vector<Case>{
           {"## B\n\n### C\n\n#### D\n", {0, 12, 24}}, {"# A\n\n###### F\n", {0, 48}}, {"no headings\n", {}}}) {
    ui::Window& w = open(std::nullopt, c.text);
    w.dispatch_mouse_move(ui::Point{300, 200});
    with(editor, [](Editor& e) { e.popup_menu.close(); });
    const uint64_t frames = w.frame_count();
    editor.update([&](Editor& e, EditorContext& cx) { port->open_headings_menu(e, w, cx); });
    with(editor, [&](Editor& e) {
      if (c.indents.empty()) {
        EXPECT_FALSE(e.popup_menu.shown());
        return;
      }
      ASSERT_TRUE(e.popup_menu.shown()) << c.text;
      std::vector<float> indents;
      for (const auto& entry : e.popup_menu.shown()->entries) indents.push_back(entry.indent);
      EXPECT_EQ(indents, c.indents) << c.text;
      EXPECT_EQ(e.popup_menu.shown()->origin.x, 300 - 14);
      EXPECT_EQ(e.popup_menu.shown()->origin.y, theme().header.height - 4);
      EXPECT_EQ(e.popup_menu.shown()->width, 260);
    });
    if (c.indents.empty()) {
      w.draw_if_needed();
      EXPECT_EQ(w.frame_count(), frames);
    }
    w.close();
  }
}

// The item of the current section is selected, and choosing an item jumps to its heading.
TEST_F(SidebarTest, HeadingsMenuSelectsTheSectionAndJumps) {
  const std::string text = "# Top\n\nintro\n\n## Middle\n\nbody\n\n## End\n";
  ui::Window& w = open(std::nullopt, text);
  with(editor, [](Editor& e) {
    const auto headings = e.headings();
    e.section = headings[1];
  });
  editor.update([&](Editor& e, EditorContext& cx) { port->open_headings_menu(e, w, cx); });
  std::vector<bool> selected = with(editor, [](Editor& e) {
    std::vector<bool> out;
    for (const auto& entry : e.popup_menu.shown()->entries) out.push_back(entry.selected);
    return out;
  });
  EXPECT_EQ(selected, (std::vector<bool>{false, true, false}));
  editor.update([&](Editor& e, EditorContext& cx) { e.choose_menu_item(2, std::nullopt, w, cx); });
  with(editor, [&](Editor& e) {
    EXPECT_FALSE(e.popup_menu.shown());
    EXPECT_EQ(e.doc.head(), text.find("## End") + 3);
  });
}

}  // namespace
}  // namespace pennet_editor::view::files
