// The folder switch's menu: the notes folder and the recently shown folders, the Open Folder prompt and
// the prompt that picks another notes folder.
#include <utility>

#include "base/fs.h"
#include "base/utf8.h"
#include "pennet_editor/session.h"
#include "pennet_editor/view/files/ops.h"
#include "pennet_editor/view/nav.h"
#include "pennet_editor/view/store.h"
#include "ui/app.h"
#include "ui/menu.h"
#include "ui/window.h"

namespace pennet_editor::view {

namespace {

// The limit includes the notes folder: with one set, at most 7 recent folders follow it, otherwise
// 8.
constexpr size_t kMenuFolders = 8;

}  // namespace

// Builds the entries from the folders as they are now. The actions run later, when this function's
// locals are gone, so each one holds its own copy of the path.
void Editor::open_folder_menu(ui::Window& window, EditorContext& cx) {
  ui::App& app = cx.app();
  // Without a known pointer position this is 0, and the menu opens at 14; with the pointer at 100
  // it opens at 114.
  const float pointer_y = window.mouse_position().value_or(ui::Point{}).y;
  const std::optional<std::string> current = sidebar().folder_path();
  const Session& session = store::session(app);
  const std::optional<std::string> notes = store::notes_folder(app);

  const session::PathEq same;
  std::vector<std::string> folders;
  // Goes in first and without a check that it exists; the "Notes" label below relies on it being
  // at index 0.
  if (notes) folders.push_back(*notes);
  for (const std::string& recent : session.recent_folders) {
    if (folders.size() >= kMenuFolders) break;
    // A recent folder equal to the notes folder or to one already taken is skipped, so a folder
    // gets one row. The disk is asked only about folders that are not duplicates.
    bool listed = false;
    for (const std::string& f : folders) listed = listed || same(f, recent);
    // A folder deleted or replaced by a file since is left out; the session keeps it.
    if (listed || !base::fs::is_dir(recent)) continue;
    folders.push_back(recent);
  }

  std::vector<menu::Entry> entries;
  entries.push_back(menu::Entry::title("Folders"));
  for (size_t i = 0; i < folders.size(); ++i) {
    const std::string& path = folders[i];
    menu::Entry item = menu::Entry::item(
        notes && i == 0 ? std::string("Notes") : plain_name(path).value_or(base::utf8::decode_lossy(path)),
        menu::action([path](Editor& e, ui::Window& w, EditorContext& c) { e.open_chosen(path, w, c); }));
    item.hint = session::tilde(path);
    // With no folder shown in the sidebar, no row is marked.
    item.selected = current && same(*current, path);
    item.alt_action = menu::action([path](Editor&, ui::Window&, EditorContext& c) {
      // Deferred so that the folder opens after the running update of this Editor has ended, with
      // the App alone and no reference to the editor or its window.
      c.app().defer([path](ui::App& a) { nav::open_folder(path, a); });
    });
    entries.push_back(std::move(item));
  }
  entries.push_back(menu::Entry::separator());
  menu::Entry open_folder = menu::Entry::item(
      "Open Folder…", menu::action([](Editor& e, ui::Window& w, EditorContext& c) { e.prompt_open(true, w, c); }));
  open_folder.hint = ui::key_hint(app, "pennet_editor::OpenFolder");
  entries.push_back(std::move(open_folder));
  ui::Modifiers alt;
  alt.alt = true;
  entries.push_back(menu::Entry::title(ui::click_text(alt) + " a folder to open it in a new window"));
  entries.push_back(
      menu::Entry::item("Use another notes folder…",
                        menu::action([](Editor& e, ui::Window& w, EditorContext& c) { e.prompt_notes_folder(w, c); })));
  open_menu(std::move(entries), ui::Point{10, pointer_y + 14}, 290, cx);
}

}  // namespace pennet_editor::view
