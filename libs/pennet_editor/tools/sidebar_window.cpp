// Opens a real editor window on a copy of a notes folder (with a folder of notes added to it) and checks the
// sidebar as a person uses it: the first listing arrives, a click made with xdotool expands the folder,
// and the window as the screen shows it is saved.
// Usage: sidebar-window NOTES_FOLDER [SCREENSHOT.png]
#include <cstdio>
#include <string>

#include "base/hang_guard.h"
#include "notes_window.h"

namespace {

using notes_window::check;
using pennet_editor::view::Editor;
using pennet_editor::view::EditorContext;

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: sidebar-window NOTES_FOLDER [SCREENSHOT.png]\n");
    return 2;
  }
  const std::string shot_path = argc > 2 ? argv[2] : "sidebar-window.png";
  notes_window::Home home;
  if (!home.copy(argv[1])) return 1;
  const std::string& notes = home.notes;
  // Written before the window opens, so the first listing already holds the Journal folder and its
  // two notes.
  home.home.write("Notes/Journal/Trip plans.md", "# Trip plans\n\nTrains to Lyon, then the coast road south.\n");
  home.home.write("Notes/Journal/Reading list.md", "# Reading list\n\nThe Peregrine; A Month in the Country.\n");

  ui::App app;
  ui::Window* opened = notes_window::open_welcome(notes, app);
  if (!opened) return 1;
  ui::Window& w = *opened;
  ui::Entity<Editor> editor = *w.root<Editor>();

  // The folder is null until a listing has come, so it is tested before its rows.
  auto listed = [&] { return editor.read().sidebar().folder() && !editor.read().sidebar().folder()->rows.empty(); };
  app.run_until(listed, base::kHangGuardMs);
  check(listed(), "the first listing arrives");
  // Rows in the sidebar's state are not on the screen yet, so the drawn row is waited for
  // separately.
  app.run_until([&] { return w.inspect_id("tree-line:0").has_value(); }, base::kHangGuardMs);
  const auto journal = w.inspect_id("tree-line:0");
  check(journal && journal->text == "Journal",
        "the folder comes first: " + (journal ? journal->text : std::string("-")));
  // The switch shows the last part of the path, and home.notes ends in "Notes" whatever the source
  // folder was called.
  check(w.inspect_id("folder-switch") && w.inspect_id("folder-switch")->text == "Notes",
        "the notes folder is \"Notes\"");

  if (journal) {
    const int x = static_cast<int>(journal->bounds.origin.x + journal->bounds.size.width / 2);
    const int y = static_cast<int>(journal->bounds.origin.y + journal->bounds.size.height / 2);
    // The rows can still shift while the window is being laid out, and the click goes to fixed
    // coordinates.
    app.run_until([&] { return w.settled(); }, base::kHangGuardMs);
    const std::string click = "timeout 30 xdotool search --sync --name '^Welcome.md$' mousemove --window %1 " +
                              std::to_string(x) + " " + std::to_string(y) + " click 1";
    check(std::system(click.c_str()) == 0, "xdotool clicks the Journal row");
    // Before the click the folder is closed and its notes are not among the rows. The row count
    // alone wouldn't prove the click worked, because Welcome.md has a row too; the expanded flag
    // does.
    auto expanded = [&] {
      return editor.read().sidebar().folder()->rows.size() > 1 && editor.read().sidebar().folder()->rows[0].expanded;
    };
    app.run_until(expanded, base::kHangGuardMs);
    check(expanded(), "the click expands the folder");
    // Once open, the rows run 0 Journal, 1 Reading list, 2 Trip plans. Seeing row 2 with this text
    // shows that both notes are listed in order, directly below their folder.
    app.run_until([&] { return w.inspect_id("tree-line:2").has_value(); }, base::kHangGuardMs);
    const auto note = w.inspect_id("tree-line:2");
    check(note && note->text.starts_with("Trip plans"),
          "its notes are listed below it: " + (note ? note->text : std::string("-")));
  }
  // Called on the spot, so open_row is the row's text or an empty string. The search goes by text
  // because opening Journal pushed the row for Welcome.md down.
  const auto open_row = [&]() -> std::string {
    for (const auto& e : w.inspector())
      if (e.id.starts_with("tree-line") && e.text.starts_with("Welcome")) return e.text;
    return "";
  }();
  check(!open_row.empty(), "the open note's row is drawn: " + open_row);

  // The expanded rows must have reached the screen, since the grab takes what the display shows
  // and not the view's state.
  app.run_until([&] { return w.settled(); }, base::kHangGuardMs);
  const ui::Image shot = w.grab_screen();
  // A failed save is only reported; the exit status depends on the checks alone.
  if (auto saved = shot.save_png(shot_path); !saved) std::fprintf(stderr, "%s\n", saved.error().to_string().c_str());
  std::printf("screenshot: %s\n", shot_path.c_str());
  w.close();
  // Lets the app finish closing before app and then the temporary folders are destroyed, in the
  // reverse of the order they were declared.
  app.run_until([&] { return app.windows().empty(); }, base::kHangGuardMs);
  return notes_window::failures == 0 ? 0 : 1;
}
