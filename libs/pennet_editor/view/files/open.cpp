// Clicks on the rows of the Files tab, and loading a note into the window: read on the background
// executor, applied on the UI thread when it is still the newest load of the window.
#include <utility>

#include "pennet_editor/view/files.h"
#include "ui/app.h"
#include "ui/window.h"

namespace pennet_editor::view::files {

namespace {

ui::Window* find_window(ui::App& app, uint64_t id) {
  for (ui::Window* w : app.windows())
    if (w->id() == id) return w;
  return nullptr;
}

// The apply step of a finished read.
void apply_load(Editor& e, uint64_t token, uint64_t window_id, base::Result<pennet_doc::file::Note> read,
                EditorContext& cx) {
  // A later load was started: this one is dropped whatever it found.
  if (!e.sidebar().newest_load(token)) return;
  ui::Window* window = find_window(cx.app(), window_id);
  if (!window) return;
  if (!read) {
    e.flash(read.error().to_string(), cx);
    return;
  }
  e.load_note(std::move(read->path), std::move(read->text), *window, cx);
}

}  // namespace

void tree_row(const std::string& path, bool folder, int click_count, Editor& editor, ui::Window& window,
              EditorContext& cx) {
  if (folder) {
    if (!editor.sidebar().folder()) return;
    editor.sidebar().toggle_expanded(path);
    cx.notify();
    return;
  }
  // The second click of a double click renames the note the first one opened; every other click opens it.
  if (click_count == 2) {
    editor.start_rename(path, window, cx);
    return;
  }
  editor.go_to_file(path, std::nullopt, window, cx);
}

void open_file(Editor& editor, const std::string& path, ui::Window& window, EditorContext& cx, const Disk& disk) {
  const uint64_t token = editor.sidebar().start_load();
  cx.background<base::Result<pennet_doc::file::Note>>(
        [read = disk.read, path] { return read(path); },
        [token, window_id = window.id()](Editor& e, EditorContext& ecx, base::Result<pennet_doc::file::Note> read) {
          apply_load(e, token, window_id, std::move(read), ecx);
        })
      .detach();
}

}  // namespace pennet_editor::view::files
