// Clicks on the rows of the Files tab, and loading a note into the window: read on the background
// executor, applied on the UI thread when it is still the newest load of the window.
#include <utility>

#include "base/fs.h"
#include "base/log.h"
#include "pennet_editor/session.h"
#include "pennet_editor/view/files.h"
#include "ui/app.h"
#include "ui/window.h"

namespace pennet_editor::view::files {

namespace {

std::shared_ptr<spdlog::logger> logger() { return base::log::get("pennet_editor::view::files"); }

ui::Window* find_window(ui::App& app, uint64_t id) {
  for (ui::Window* w : app.windows())
    if (w->id() == id) return w;
  return nullptr;
}

// Opens the note in a window of its own, for an editor whose untitled writing must stay where it is.
void open_beside(pennet_doc::file::Note note, ui::App& app) {
  ui::Window& window = ui::Window::open<Editor>(app, window_options(note.path), [&](ui::Window&, EditorContext& cx) {
    return Editor(std::move(note.text), note.path, cx);
  });
  auto editor = window.root<Editor>();
  if (!editor) {
    logger()->error("could not open a window: {}", "the window has no editor");
    return;
  }
  editor->update([&](Editor& e, EditorContext& cx) {
    e.enter_document(cx);
    e.focus.focus(window);
  });
  window.activate();
}

// The apply step of a finished read.
void apply_load(Editor& e, uint64_t token, uint64_t window_id, base::Result<pennet_doc::file::Note> read,
                EditorContext& cx) {
  // A later load was started: this one is dropped whatever it found.
  if (e.loads != token) return;
  ui::App& app = cx.app();
  ui::Window* window = find_window(app, window_id);
  if (!window) return;
  const base::Clock& clock = view::clock(app);
  if (!read) {
    e.status.emplace(sync::Outcome::problem(read.error().to_string()), clock.now());
    cx.notify();
    return;
  }
  pennet_doc::file::Note note = std::move(*read);
  // The note shown already, reached by another spelling of its path: only the jump is taken.
  if (e.path && session::PathEq{}(*e.path, note.path)) {
    if (auto jump = e.page.take_pending_jump()) {
      e.jump_to(*jump);
      cx.notify();
    }
    if (!e.rename) e.focus.focus(*window);
    return;
  }
  if (e.unsaved_untitled()) {
    open_beside(std::move(note), app);
    return;
  }

  auto jump = e.page.take_pending_jump();
  e.leave_document(app);
  e.reset_view(*window);
  e.page.set_pending_jump(jump);

  Opened opened;
  if (const auto workspace = services(app).workspace) opened = workspace->open_note(note.path, std::move(note.text));
  else opened.text = std::move(note.text);
  e.doc = state::Document(std::move(opened.text), clock);
  e.sync = std::move(opened.sync);
  e.status.reset();
  if (opened.outcome) e.status.emplace(std::move(*opened.outcome), clock.now());
  e.seen_revision = 0;

  if (e.folder && base::fs::starts_with(note.path, e.folder->path)) {
    for (std::string& f : pennet_doc::tree::folders_to(e.folder->path, note.path))
      e.folder->expanded.insert(std::move(f));
    sync_file_list(*e.folder);
    reveal_row(*e.folder, note.path);
  }
  e.path = std::move(note.path);
  // The matches were the old note's: they are found again in the new text.
  if (e.find_bar.is_open()) e.find_bar.forget_hits();
  e.enter_document(cx);
  // A rename field opened by the double click that started this load keeps the focus.
  if (!e.rename) e.focus.focus(*window);
  cx.notify();
}

}  // namespace

void tree_row(const std::string& path, bool folder, int click_count, Editor& editor, ui::Window& window,
              EditorContext& cx) {
  if (folder) {
    if (!editor.folder) return;
    if (!editor.folder->expanded.erase(path)) editor.folder->expanded.insert(path);
    sync_file_list(*editor.folder);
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
  const uint64_t token = ++editor.loads;
  cx.background<base::Result<pennet_doc::file::Note>>(
        [read = disk.read, path] { return read(path); },
        [token, window_id = window.id()](Editor& e, EditorContext& ecx, base::Result<pennet_doc::file::Note> read) {
          apply_load(e, token, window_id, std::move(read), ecx);
        })
      .detach();
}

}  // namespace pennet_editor::view::files
