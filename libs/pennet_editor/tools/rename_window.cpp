// Opens a real editor window on a copy of a notes folder and renames a note as a person does: a double
// click on its row made with xdotool, the new name typed and Enter pressed. The rename field is saved as
// the screen shows it, and the file is checked on disk.
// Usage: rename-window NOTES_FOLDER [SCREENSHOT.png]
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

int failures = 0;

void check(bool ok, const std::string& what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
  if (!ok) ++failures;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: rename-window NOTES_FOLDER [SCREENSHOT.png]\n");
    return 2;
  }
  const std::string shot_path = argc > 2 ? argv[2] : "rename-window.png";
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
  const std::string plan_text = "# Trip plans\n\nTrains to Lyon, then the coast road south.\n";
  home.write("Notes/Trip plans.md", plan_text);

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

  auto plan_row = [&]() -> std::optional<ui::Bounds> {
    for (const auto& e : w.inspector())
      if (e.id.starts_with("tree-line") && e.text.starts_with("Trip plans")) return e.bounds;
    return std::nullopt;
  };
  app.run_until([&] { return plan_row().has_value(); }, 20000);
  const auto row = plan_row();
  check(row.has_value(), "the Trip plans row is listed");
  if (row) {
    const int x = static_cast<int>(row->origin.x + row->size.width / 2);
    const int y = static_cast<int>(row->origin.y + row->size.height / 2);
    app.run_until([] { return false; }, 300);
    const std::string click = "timeout 30 xdotool search --sync --name '^Welcome.md$' mousemove --window %1 " +
                              std::to_string(x) + " " + std::to_string(y) + " click --repeat 2 --delay 80 1";
    check(std::system(click.c_str()) == 0, "xdotool double-clicks the Trip plans row");
    auto renaming = [&] { return editor.read().rename.has_value(); };
    app.run_until(renaming, 10000);
    check(renaming(), "the double click shows the rename field");
    if (renaming()) {
      check(editor.read().rename->input.read().text() == "Trip plans", "the field holds the stem");
      app.run_until([] { return false; }, 200);
      check(std::system("timeout 30 xdotool type --delay 30 'Lyon trip'") == 0, "xdotool types the new name");
      app.run_until([&] { return editor.read().rename && editor.read().rename->input.read().text() == "Lyon trip"; }, 5000);
      app.run_until([] { return false; }, 300);
      const ui::Image shot = w.grab_screen();
      if (auto saved = shot.save_png(shot_path); !saved) std::fprintf(stderr, "%s\n", saved.error().to_string().c_str());
      std::printf("screenshot: %s\n", shot_path.c_str());
      check(std::system("timeout 30 xdotool key Return") == 0, "xdotool presses Enter");
      const std::string renamed = notes + "/Lyon trip.md";
      app.run_until([&] { return base::fs::exists(renamed); }, 5000);
      auto text = base::fs::read_file(renamed, 1 << 20);
      check(text && *text == plan_text, "Lyon trip.md holds the note's text");
      check(!base::fs::exists(notes + "/Trip plans.md"), "Trip plans.md is gone");
      check(!editor.read().rename.has_value(), "the field closed");
    }
  }
  w.close();
  app.run_until([] { return false; }, 100);
  return failures == 0 ? 0 : 1;
}
