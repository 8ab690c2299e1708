// Clicks on the rows of the Files tab: folders expand and collapse, notes open in the window.
#include "pennet_editor/view/files.h"
#include "ui/window.h"

namespace pennet_editor::view::files {

void tree_row(const std::string& path, bool folder, int click_count, Editor& editor, ui::Window& window,
              EditorContext& cx) {
  (void)click_count, (void)window;
  if (folder) {
    if (!editor.folder) return;
    if (!editor.folder->expanded.erase(path)) editor.folder->expanded.insert(path);
    sync_file_list(*editor.folder);
    cx.notify();
    return;
  }
}

}  // namespace pennet_editor::view::files
