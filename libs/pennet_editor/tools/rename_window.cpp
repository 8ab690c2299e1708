// Opens a real editor window on a copy of a notes folder and renames a note as a person does: a double
// click on its row made with xdotool, the new name typed and Enter pressed. The rename field is saved as
// the screen shows it, and the file is checked on disk.
// Usage: rename-window NOTES_FOLDER [SCREENSHOT.png]
#include <cstdio>
#include <string>

#include "base/hang_guard.h"
#include "notes_window.h"

namespace {

using notes_window::check;
using pennet_editor::view::Editor;

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: rename-window NOTES_FOLDER [SCREENSHOT.png]\n");
    return 2;
  }
  const std::string shot_path = argc > 2 ? argv[2] : "rename-window.png";
  notes_window::Home home;
  // Besides copying the notes this points HOME and PENNET_HOME at temporary folders, so it has to
  // run before the App is made. home is declared before app and therefore outlives it.
  if (!home.copy(argv[1])) return 1;
  const std::string& notes = home.notes;
  // Kept in a variable to compare with the renamed file later. The heading matters as well: the
  // row goes on showing "Trip plans" after the file name has changed.
  const std::string plan_text = "# Trip plans\n\nTrains to Lyon, then the coast road south.\n";
  home.home.write("Notes/Trip plans.md", plan_text);

  ui::App app;
  ui::Window* opened = notes_window::open_welcome(notes, app);
  if (!opened) return 1;
  ui::Window& w = *opened;
  ui::Entity<Editor> editor = *w.root<Editor>();

  // Finds the row by its text, since its number depends on what else is listed. It gives nullopt
  // as long as the row isn't drawn, so it serves both as the condition to wait for and as the
  // lookup.
  auto plan_row = [&]() -> std::optional<ui::Bounds> {
    for (const auto& e : w.inspector())
      if (e.id.starts_with("tree-line") && e.text.starts_with("Trip plans")) return e.bounds;
    return std::nullopt;
  };
  app.run_until([&] { return plan_row().has_value(); }, base::kHangGuardMs);
  const auto row = plan_row();
  check(row.has_value(), "the Trip plans row is listed");
  if (row) {
    // xdotool takes whole pixels, so the centre is cut down: an origin of 12 and a width of 201
    // give 112.5 and then 112.
    const int x = static_cast<int>(row->origin.x + row->size.width / 2);
    const int y = static_cast<int>(row->origin.y + row->size.height / 2);
    // The row must have stopped moving before its position is used for a click.
    app.run_until([&] { return w.settled(); }, base::kHangGuardMs);
    // %1 stands for the first window the search found, which makes the coordinates relative to
    // that window. The two clicks come 80 ms apart, close enough to count as a double click.
    const std::string click = "timeout 30 xdotool search --sync --name '^Welcome.md$' mousemove --window %1 " +
                              std::to_string(x) + " " + std::to_string(y) + " click --repeat 2 --delay 80 1";
    check(std::system(click.c_str()) == 0, "xdotool double-clicks the Trip plans row");
    auto renaming = [&] { return editor.read().rename.has_value(); };
    app.run_until(renaming, base::kHangGuardMs);
    check(renaming(), "the double click shows the rename field");
    if (renaming()) {
      // The field leaves out the extension: "Trip plans.md" is edited as "Trip plans".
      check(editor.read().rename->input.read().text() == "Trip plans", "the field holds the stem");
      app.run_until([&] { return w.settled(); }, base::kHangGuardMs);
      check(std::system("timeout 30 xdotool type --delay 30 'Lyon trip'") == 0, "xdotool types the new name");
      // An exact match shows that typing replaced the old name; text added to it would read "Trip
      // plansLyon trip". The field is tested first on each poll, because it is an optional that
      // may be empty.
      app.run_until([&] { return editor.read().rename && editor.read().rename->input.read().text() == "Lyon trip"; },
                    base::kHangGuardMs);
      app.run_until([&] { return w.settled(); }, base::kHangGuardMs);
      // Grabbed before Enter is pressed, as Enter closes the field.
      const ui::Image shot = w.grab_screen();
      if (auto saved = shot.save_png(shot_path); !saved)
        std::fprintf(stderr, "%s\n", saved.error().to_string().c_str());
      std::printf("screenshot: %s\n", shot_path.c_str());
      check(std::system("timeout 30 xdotool key Return") == 0, "xdotool presses Enter");
      const std::string renamed = notes + "/Lyon trip.md";
      // The new file on disk is the sign that the rename went through; the checks after it would
      // otherwise run too early.
      app.run_until([&] { return base::fs::exists(renamed); }, base::kHangGuardMs);
      auto text = base::fs::read_file(renamed, 1 << 20);
      // The text has to be unchanged, heading included, and the old file gone: the note is moved,
      // neither rewritten nor copied.
      check(text && *text == plan_text, "Lyon trip.md holds the note's text");
      check(!base::fs::exists(notes + "/Trip plans.md"), "Trip plans.md is gone");
      check(!editor.read().rename.has_value(), "the field closed");
    }
    // The row menu by a right click on the renamed note (listed again in its new place), saved beside
    // the first screenshot.
    // The sidebar lists the note under its new name before the row is looked up.
    app.run_until(
        [&] {
          // The folder is read again at each poll, because the listing can be replaced while the
          // app is pumped. The window has to be settled too, so that the rows in the state are
          // also the rows drawn.
          const auto* folder = editor.read().folder ? &*editor.read().folder : nullptr;
          if (!folder || !w.settled()) return false;
          for (const auto& r : folder->rows)
            if (r.path.ends_with("/Lyon trip.md")) return true;
          return false;
        },
        base::kHangGuardMs);
    // plan_row still finds the note, since its row shows the title from the heading. The new name
    // can sort to another place, so the position is taken again, with the old one as a fallback.
    const auto moved = plan_row().value_or(*row);
    const int mx = static_cast<int>(moved.origin.x + moved.size.width / 2);
    const int my = static_cast<int>(moved.origin.y + moved.size.height / 2);
    // The window is now searched for by the new name: the double click made this note the open
    // one, and the title follows its file.
    const std::string right = "timeout 30 xdotool search --sync --name '^Lyon trip.md$' mousemove --window %1 " +
                              std::to_string(mx) + " " + std::to_string(my) + " click 3";
    check(std::system(right.c_str()) == 0, "xdotool right-clicks the Lyon trip row");
    auto menu_open = [&] { return editor.read().popup_menu.shown(); };
    app.run_until(menu_open, base::kHangGuardMs);
    // The number of entries is fixed at 7, so a change to the row menu has to be made here as
    // well.
    check(menu_open() && editor.read().popup_menu.shown()->entries.size() == 7 &&
              editor.read().popup_menu.shown()->entries[0].label == "Rename",
          "the row menu opens with Rename first");
    // Any height within the row will do. A row at y = 120 that is 28 high accepts 120 to 148, and
    // the click was at 134.
    check(menu_open() && editor.read().popup_menu.shown()->origin.y >= moved.origin.y &&
              editor.read().popup_menu.shown()->origin.y <= moved.origin.y + moved.size.height,
          "the menu stands at the pointer on the renamed note's row");
    app.run_until([&] { return w.settled(); }, base::kHangGuardMs);
    std::string menu_shot = shot_path;
    // Puts the suffix before a four-character extension: "rename-window.png" has 17 characters, so
    // it goes in at 13 and gives "rename-window-menu.png".
    menu_shot.insert(menu_shot.size() - 4, "-menu");
    const ui::Image shot = w.grab_screen();
    if (auto saved = shot.save_png(menu_shot); !saved) std::fprintf(stderr, "%s\n", saved.error().to_string().c_str());
    std::printf("screenshot: %s\n", menu_shot.c_str());

    // A drag of the row shows its ghost under the pointer; released over the page, nothing moves.
    editor.update([](Editor& e, pennet_editor::view::EditorContext& cx) { e.close_menu(cx); });
    // The menu has to be gone from the screen, or the press below could land on it instead of the
    // row.
    app.run_until([&] { return w.settled(); }, base::kHangGuardMs);
    // The button goes down and stays down when xdotool ends, so the drag is still on while the
    // ghost is checked and saved. The pointer moves in two steps, first by 40 and 20 px and then
    // to 160 and 60 px from the start.
    const std::string press = "timeout 30 xdotool search --sync --name '^Lyon trip.md$' mousemove --window %1 " +
                              std::to_string(mx) + " " + std::to_string(my) + " mousedown 1 mousemove --window %1 " +
                              std::to_string(mx + 40) + " " + std::to_string(my + 20) + " mousemove --window %1 " +
                              std::to_string(mx + 160) + " " + std::to_string(my + 60);
    check(std::system(press.c_str()) == 0, "xdotool drags the row");
    app.run_until([&] { return w.inspect_id("drag-ghost").has_value(); }, base::kHangGuardMs);
    const auto ghost = w.inspect_id("drag-ghost");
    // The ghost carries the title, not the new file name.
    check(ghost && ghost->text == "Trip plans",
          "the ghost shows the title: " + (ghost ? ghost->text : std::string("-")));
    app.run_until([&] { return w.settled(); }, base::kHangGuardMs);
    std::string drag_shot = shot_path;
    drag_shot.insert(drag_shot.size() - 4, "-drag");
    const ui::Image dragged = w.grab_screen();
    if (auto saved = dragged.save_png(drag_shot); !saved)
      std::fprintf(stderr, "%s\n", saved.error().to_string().c_str());
    std::printf("screenshot: %s\n", drag_shot.c_str());
    // Releases the button where the last move left the pointer, so no window or position is given.
    check(std::system("timeout 30 xdotool mouseup 1") == 0, "xdotool releases over the page");
    // Waits for the ghost to go and the window to settle, so that a move started by the drop would
    // have had its chance before the file is looked for.
    app.run_until([&] { return !w.inspect_id("drag-ghost") && w.settled(); }, base::kHangGuardMs);
    check(!w.inspect_id("drag-ghost"), "the release ends the drag");
    check(base::fs::exists(notes + "/Lyon trip.md"), "the note stays where it was");
  }
  // The window is closed while the app can still be pumped, and w must not be used after that.
  w.close();
  app.run_until([&] { return app.windows().empty(); }, base::kHangGuardMs);
  return notes_window::failures == 0 ? 0 : 1;
}
