// The Editor entity: construction through the workspace port, the window title, the reset between notes,
// and release, with recording fakes of the neighbour ports.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/hang_guard.h"
#include "pennet_editor/view/test_support.h"
#include "ui/window.h"

namespace pennet_editor::view {
namespace {

class EditorTest : public ViewTest {
 protected:
  ui::Window& open(std::string text, std::optional<std::string> path = std::nullopt) {
    ui::WindowOptions options = window_options(path);
    options.show = false;
    return ui::Window::open<Editor>(app, options, [&](ui::Window&, ui::Context<Editor>& cx) {
      return Editor(std::move(text), std::move(path), cx);
    });
  }
  static void frame(ui::Window& w) {
    w.request_frame();
    w.draw_if_needed();
  }
};

// An untitled note has no file sync and nothing to report; its window opens as "Pennet" and takes the
// note's title at its first frame.
TEST_F(EditorTest, UntitledNote) {
  ui::Window& w = open("Just text\n");
  auto editor = *w.root<Editor>();
  with(editor, [](Editor& e) {
    EXPECT_FALSE(e.path);
    EXPECT_FALSE(e.sync);
    EXPECT_FALSE(e.status);
    EXPECT_EQ(e.title, "");
  });
  EXPECT_TRUE(fakes.calls("workspace.open_note").empty());
  EXPECT_EQ(w.title(), "Pennet");
  frame(w);
  EXPECT_EQ(w.title(), "New note");
  EXPECT_EQ(with(editor, [](Editor& e) { return e.title; }), "New note");
  // The title follows the heading while it is typed.
  with(editor, [](Editor& e) {
    e.doc.place_caret(0);
    e.doc.insert("# Plans\n\n");
  });
  frame(w);
  EXPECT_EQ(w.title(), "Plans");
}

// A note with a file is opened through the workspace; a recovered draft replaces the text and is reported
// with the opening instant.
TEST_F(EditorTest, NoteWithAFile) {
  ui::Window& plain = open("Text\n", "/notes/plain.md");
  with(*plain.root<Editor>(), [](Editor& e) {
    ASSERT_TRUE(e.sync);
    EXPECT_EQ(e.sync->path, "/notes/plain.md");
    EXPECT_FALSE(e.status);
  });
  EXPECT_EQ(plain.title(), "plain.md");

  fakes.workspace->opened_text = "Text\nand the draft\n";
  fakes.workspace->outcome = sync::Outcome::recovered();
  ui::Window& w = open("Text\n", "/notes/draft.md");
  with(*w.root<Editor>(), [&](Editor& e) {
    EXPECT_EQ(e.doc.text(), "Text\nand the draft\n");
    ASSERT_TRUE(e.status);
    EXPECT_EQ(e.status->first, sync::Outcome::recovered());
    EXPECT_EQ(e.status->second, clock.now());
  });
  EXPECT_EQ(fakes.calls("workspace.open_note"),
            (std::vector<std::string>{"workspace.open_note /notes/plain.md", "workspace.open_note /notes/draft.md"}));
}

// PENNET_3D forces CPU readback only when it is exactly "readback".
TEST_F(EditorTest, ReadbackSwitch) {
  struct Case {
    std::optional<std::string> value;
    bool surfaces;
  };
  const Case cases[] = {
      {std::nullopt, true}, {"readback", false}, {"Readback", true}, {" readback", true}, {"", true}, {"surface", true},
  };
  for (const auto& c : cases) EXPECT_EQ(surfaces_allowed(c.value), c.surfaces) << c.value.value_or("(unset)");

  ::setenv("PENNET_3D", "readback", 1);
  auto editor = make("![m](m.glb)\n\nEnd\n");
  ::unsetenv("PENNET_3D");
  EXPECT_FALSE(with(editor, [](Editor& e) { return e.surfaces; }));
  layout(editor);
  EXPECT_EQ(fakes.calls("models.load"), std::vector<std::string>{"models.load m.glb readback"});
}

// Loading another note releases every 3D view from the window before dropping it, and forgets the layout
// and the scroll position of the last note.
TEST_F(EditorTest, ResetViewReleasesViewsFirst) {
  ui::Window& w = open("![a](a.glb)\n\n![b](b.glb)\n\n![c](c.glb)\n\nEnd\n");
  auto editor = *w.root<Editor>();
  with(editor, [](Editor& e) { e.doc.place_caret(e.doc.text().size() - 1); });
  frame(w);
  ASSERT_EQ(fakes.calls("models.load").size(), 3u);
  with(editor, [](Editor& e) {
    EXPECT_TRUE(e.page.rows());
    e.page.set_top_row(2), e.page.set_top_dy(5), e.page.set_scroll_delta(7), e.page.set_reveal(true),
        e.auto_named = true;
    e.new_in = "/notes";
    e.section_key = {1, 1};
  });
  fakes.log->clear();
  editor.update([&](Editor& e, ui::Context<Editor>&) { e.reset_view(w); });
  const auto log = *fakes.log;
  ASSERT_EQ(log.size(), 6u);
  for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(log[i].starts_with("model.release ")) << log[i];
  for (size_t i = 3; i < 6; ++i) EXPECT_TRUE(log[i].starts_with("model.drop ")) << log[i];
  with(editor, [](Editor& e) {
    EXPECT_TRUE(e.viewports.empty());
    EXPECT_FALSE(e.page.rows());
    EXPECT_TRUE(e.page.nothing_shaped());
    EXPECT_EQ(e.page.top_row(), 0u);
    EXPECT_EQ(e.page.top_dy(), 0);
    EXPECT_EQ(e.page.scroll_delta(), 0);
    EXPECT_FALSE(e.page.reveal_asked());
    EXPECT_FALSE(e.auto_named);
    EXPECT_FALSE(e.new_in);
    EXPECT_EQ(e.section_key, std::make_pair(~uint64_t{0}, ~uint64_t{0}));
  });
  // With no views there is nothing to release.
  fakes.log->clear();
  editor.update([&](Editor& e, ui::Context<Editor>&) { e.reset_view(w); });
  EXPECT_TRUE(fakes.log->empty());
}

// The tick runs through the workspace while the editor lives; dropping the editor leaves its note and then
// releases the window's entry, and no tick comes after.
TEST_F(EditorTest, TickAndRelease) {
  auto editor = make("Text\n", "/notes/a.md");
  app.run_until([&] { return fakes.calls("workspace.tick").size() >= 2; }, base::kHangGuardMs);
  ASSERT_GE(fakes.calls("workspace.tick").size(), 2u);
  fakes.log->clear();
  editor = {};
  EXPECT_EQ(*fakes.log, (std::vector<std::string>{"workspace.leave_document", "workspace.release"}));
  app.run_for(600);
  EXPECT_TRUE(fakes.calls("workspace.tick").empty());
}

// Quitting the application leaves the note once, without releasing the window's entry.
TEST_F(EditorTest, QuitLeavesTheNote) {
  auto editor = make("Text\n", "/notes/a.md");
  fakes.log->clear();
  app.quit();
  EXPECT_EQ(fakes.calls("workspace.leave_document").size(), 1u);
  EXPECT_TRUE(fakes.calls("workspace.release").empty());
}

TEST_F(EditorTest, WindowOptions) {
  const ui::WindowOptions o = window_options("/notes/Plans.md");
  EXPECT_EQ(o.size, (ui::Size{1280, 840}));
  EXPECT_FALSE(o.position);
  EXPECT_EQ(o.title, "Plans.md");
  EXPECT_TRUE(o.show);
}

// Window titles and folder labels from paths, invalid bytes shown as U+FFFD.
TEST(Labels, WindowTitle) {
  struct Case {
    std::optional<std::string> path;
    std::string title;
  };
  const Case cases[] = {
      {std::nullopt, "Pennet"},          {"/notes/a.md", "a.md"},  {"/", "Pennet"},
      {"/notes/..", "Pennet"},           {"/notes/.", "Pennet"},   {"/notes/b.md/", "b.md"},
      {"/n/\xff.md", "\xEF\xBF\xBD.md"}, {"plain.md", "plain.md"},
  };
  for (const auto& c : cases) EXPECT_EQ(window_title(c.path), c.title) << c.path.value_or("(none)");
}

TEST(Labels, FileLabel) {
  struct Case {
    std::string path;
    bool notes_folder;
    std::string label;
  };
  const Case cases[] = {
      {"/home/u/Documents/Pennet", true, "Notes"},
      {"/home/u/Work", false, "Work"},
      {"/", false, "/"},
      {"/home/\xfe", false, "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    FolderView folder;
    folder.path = c.path;
    folder.notes_folder = c.notes_folder;
    EXPECT_EQ(file_label(folder), c.label) << c.path;
  }
}

// The display title: the first level-1 heading when it has text, else the file stem, else "New note".
TEST_F(EditorTest, NoteTitle) {
  struct Case {
    std::string text;
    std::optional<std::string> path;
    std::string title;
  };
  const Case cases[] = {
      {"# Plans\n\nBody\n", std::nullopt, "Plans"}, {"## Sub\n\n# Main\n", std::nullopt, "Main"},
      {"#\n\n# Later\n", "/notes/kept.md", "kept"}, {"Body\n", "/notes/my.note.md", "my.note"},
      {"Body\n", "/notes/.hidden", ".hidden"},      {"Body\n", "/notes/README", "README"},
      {"Body\n", std::nullopt, "New note"},         {"Body\n", "/", "New note"},
  };
  for (const auto& c : cases) {
    auto editor = make(c.text, c.path);
    EXPECT_EQ(with(editor, [](Editor& e) { return e.note_title(); }), c.title) << c.text;
  }
}

}  // namespace
}  // namespace pennet_editor::view
