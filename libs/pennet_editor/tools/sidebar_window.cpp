// Opens a real editor window on a copy of a notes folder (with a folder of notes added to it) and checks the
// sidebar as a person uses it: the first listing arrives, a click made with xdotool expands the folder,
// and the window as the screen shows it is saved.
// Usage: sidebar-window NOTES_FOLDER [SCREENSHOT.png]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/fs.h"
#include "base/temp_dir.h"
#include "kit/theme.h"
#include "pennet_editor/tokens.h"
#include "pennet_editor/view.h"
#include "pennet_editor/view/files.h"
#include "pennet_editor/view/nav.h"
#include "pennet_editor/view/store.h"
#include "ui/window.h"

namespace {

using pennet_editor::view::Editor;
using pennet_editor::view::EditorContext;

int failures = 0;

void check(bool ok, const std::string& what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
  if (!ok) ++failures;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: sidebar-window NOTES_FOLDER [SCREENSHOT.png]\n");
    return 2;
  }
  const std::string shot_path = argc > 2 ? argv[2] : "sidebar-window.png";
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  base::TempDir home;
  base::TempDir support;
  ::setenv("HOME", home.path().c_str(), 1);
  ::setenv("PENNET_HOME", support.path().c_str(), 1);
  ::unsetenv("PENNET_THEME");

  const std::string notes = home.file("Notes");
  std::error_code failed;
  std::filesystem::copy(argv[1], notes, std::filesystem::copy_options::recursive, failed);
  if (failed) {
    std::fprintf(stderr, "could not copy %s: %s\n", argv[1], failed.message().c_str());
    return 1;
  }
  home.write("Notes/Journal/Trip plans.md", "# Trip plans\n\nTrains to Lyon, then the coast road south.\n");
  home.write("Notes/Journal/Reading list.md", "# Reading list\n\nThe Peregrine; A Month in the Country.\n");

  ui::App app;
  kit::init(app);
  pennet_editor::tokens::init(app);
  pennet_editor::view::store::init(app);
  pennet_editor::view::Services services;
  services.workspace = pennet_editor::view::make_workspace(base::system_clock());
  services.sidebar = pennet_editor::view::files::make_sidebar();
  app.set_global(std::move(services));

  const std::string welcome = *base::fs::canonical(notes + "/Welcome.md");
  ui::Window* opened = pennet_editor::view::nav::open_window(notes, welcome, true, std::nullopt, app);
  if (!opened) {
    std::fprintf(stderr, "no window opened\n");
    return 1;
  }
  ui::Window& w = *opened;
  ui::Entity<Editor> editor = *w.root<Editor>();
  w.activate();

  auto listed = [&] { return editor.read().folder && !editor.read().folder->rows.empty(); };
  app.run_until(listed, 20000);
  check(listed(), "the first listing arrives");
  app.run_until([&] { return w.inspect_id("tree-line:0").has_value(); }, 10000);
  const auto journal = w.inspect_id("tree-line:0");
  check(journal && journal->text == "Journal", "the folder comes first: " + (journal ? journal->text : std::string("-")));
  check(w.inspect_id("folder-switch") && w.inspect_id("folder-switch")->text == "Notes", "the notes folder is \"Notes\"");

  if (journal) {
    const int x = static_cast<int>(journal->bounds.origin.x + journal->bounds.size.width / 2);
    const int y = static_cast<int>(journal->bounds.origin.y + journal->bounds.size.height / 2);
    app.run_until([] { return false; }, 300);
    const std::string click = "timeout 30 xdotool search --sync --name '^Welcome.md$' mousemove --window %1 " +
                              std::to_string(x) + " " + std::to_string(y) + " click 1";
    check(std::system(click.c_str()) == 0, "xdotool clicks the Journal row");
    auto expanded = [&] { return editor.read().folder->rows.size() > 1 && editor.read().folder->rows[0].expanded; };
    app.run_until(expanded, 10000);
    check(expanded(), "the click expands the folder");
    app.run_until([&] { return w.inspect_id("tree-line:2").has_value(); }, 5000);
    const auto note = w.inspect_id("tree-line:2");
    check(note && note->text.starts_with("Trip plans"), "its notes are listed below it: " + (note ? note->text : std::string("-")));
  }
  const auto open_row = [&]() -> std::string {
    for (const auto& e : w.inspector())
      if (e.id.starts_with("tree-line") && e.text.starts_with("Welcome")) return e.text;
    return "";
  }();
  check(!open_row.empty(), "the open note's row is drawn: " + open_row);

  app.run_until([] { return false; }, 300);
  const ui::Image shot = w.grab_screen();
  if (auto saved = shot.save_png(shot_path); !saved) std::fprintf(stderr, "%s\n", saved.error().to_string().c_str());
  std::printf("screenshot: %s\n", shot_path.c_str());
  w.close();
  app.run_until([] { return false; }, 100);
  return failures == 0 ? 0 : 1;
}
