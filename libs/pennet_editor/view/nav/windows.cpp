// Which window a note or folder opens in, new windows, the notes folder and the windows of the last
// session.
#include <utility>

#include "base/fs.h"
#include "base/log.h"
#include "pennet_doc/file.h"
#include "pennet_doc/tree.h"
#include "pennet_editor/view.h"
#include "pennet_editor/view/nav.h"
#include "pennet_editor/view/store.h"
#include "ui/window.h"

namespace pennet_editor::view::nav {

namespace {

std::shared_ptr<spdlog::logger> logger() { return base::log::get("pennet_editor::view::nav"); }

// Uses the session's own path equality, so a doubled or trailing slash does not make two paths
// differ.
bool same_path(std::string_view a, std::string_view b) { return session::PathEq{}(a, b); }

// A path whose metadata cannot be read has neither type, so a vanished note or folder gives false.
bool has_type(const std::string& path, base::fs::FileType type) {
  const auto meta = base::fs::metadata(path);
  return meta && meta->type == type;
}

// Brings the window to the front; on Linux this also activates the application.
void to_front(ui::Window& window) { window.activate(); }

}  // namespace

std::vector<std::pair<ui::Window*, ui::Entity<Editor>>> editor_windows(ui::App& app) {
  std::vector<std::pair<ui::Window*, ui::Entity<Editor>>> out;
  for (ui::Window* window : app.windows())
    if (auto editor = window->root<Editor>()) out.emplace_back(window, std::move(*editor));
  return out;
}

void open_path(const std::string& path, ui::App& app) {
  // A path that cannot be resolved is used as given; unless it is a directory it goes on to
  // open_file.
  const std::string resolved = base::fs::canonical(path).value_or(path);
  if (base::fs::is_dir(resolved)) open_folder(resolved, app);
  else open_file(resolved, std::nullopt, app);
}

void open_folder(const std::string& folder, ui::App& app) {
  for (auto& [window, editor] : editor_windows(app)) {
    const bool shows =
        editor.update([&](Editor& e, ui::Context<Editor>&) { return e.folder && same_path(e.folder->path, folder); });
    if (shows) {
      to_front(*window);
      return;
    }
  }
  // file_for_folder may find nothing, as in an empty folder; open_window then starts an untitled
  // note there.
  open_window(folder, file_for_folder(folder, app), std::nullopt, std::nullopt, app);
}

// Two passes, so a window showing the note wins over an earlier one whose folder merely holds it:
// with window 1 on folder /n and window 2 showing /n/a.md, opening /n/a.md raises window 2.
void open_file(const std::string& note, std::optional<uint64_t> jump, ui::App& app) {
  const auto windows = editor_windows(app);
  for (const auto& [window, editor] : windows) {
    const bool shows =
        editor.update([&](Editor& e, ui::Context<Editor>&) { return e.path && same_path(*e.path, note); });
    if (!shows) continue;
    to_front(*window);
    if (jump) {
      // The history entry is pushed before the jump, while the editor is still at its old
      // position.
      editor.update([&, w = window](Editor& e, ui::Context<Editor>& cx) {
        e.push_history();
        e.jump_to(*jump);
        e.focus.focus(*w);
        cx.notify();
      });
    }
    return;
  }
  for (const auto& [window, editor] : windows) {
    const bool holds = editor.update(
        [&](Editor& e, ui::Context<Editor>&) { return e.folder && base::fs::starts_with(note, e.folder->path); });
    if (!holds) continue;
    to_front(*window);
    editor.update([&, w = window](Editor& e, ui::Context<Editor>& cx) { e.go_to_file(note, jump, *w, cx); });
    return;
  }
  open_window(std::nullopt, note, std::nullopt, jump, app);
}

// The note is read before any window exists, so a failed read without a folder returns with
// nothing to undo.
ui::Window* open_window(const std::optional<std::string>& folder, const std::optional<std::string>& note,
                        std::optional<bool> sidebar, std::optional<uint64_t> jump, ui::App& app) {
  std::optional<pennet_doc::file::Note> read;
  if (note) {
    auto r = pennet_doc::file::read(*note);
    if (r) read = std::move(*r);
    else logger()->error("could not open {}: {}", *note, r.error().to_string());
  }
  if (!read && !folder) return nullptr;

  // Set only from a successful read, so an empty path below means an untitled note even when the
  // caller named one.
  std::optional<std::string> path;
  std::string text;
  if (read) {
    path = std::move(read->path);
    text = std::move(read->text);
  }
  ui::Window& window = ui::Window::open<Editor>(app, window_options(path), [&](ui::Window& w, ui::Context<Editor>& cx) {
    // The text is moved in but the path is not, because the untitled check below still reads it.
    Editor editor(std::move(text), path, cx);
    if (folder) editor.show_folder(*folder, w, cx);
    // Applied after show_folder, so an explicit choice has the last word; without one the editor's
    // state stands.
    if (sidebar) editor.sidebar = *sidebar;
    if (!path) editor.start_note(folder, cx.app());
    editor.page.set_pending_jump(jump);
    return editor;
  });
  // Runs after open has returned: the builder above only hands back an Editor value, and the
  // entity to update is reached through the finished window.
  window.root<Editor>()->update([&](Editor& e, ui::Context<Editor>& cx) {
    e.enter_document(cx);
    e.focus.focus(window);
  });
  to_front(window);
  return &window;
}

void open_notes(ui::App& app) {
  const Session& session = store::session(app);
  std::optional<std::string> folder = session.notes ? session.notes : session::default_notes();
  if (!folder) return;
  // A failure is only logged, and the window is still opened on the folder.
  if (auto made = base::fs::create_dirs(*folder); !made)
    logger()->error("could not make the notes folder {}: {}", *folder, made.error().to_string());
  // Resolved after the folder is made, since a missing path could not be resolved.
  open_folder(base::fs::canonical(*folder).value_or(*folder), app);
}

// Calls open_window directly instead of open_folder, so two saved windows on the same folder both
// come back.
size_t restore(ui::App& app) {
  // Opening windows rewrites the session's list: the saved one is read first.
  const std::vector<WindowState> saved = store::session(app).windows;
  size_t opened = 0;
  for (const WindowState& state : saved) {
    std::optional<std::string> folder;
    std::optional<std::string> file;
    if (state.folder && has_type(*state.folder, base::fs::FileType::Directory)) folder = state.folder;
    if (state.file && has_type(*state.file, base::fs::FileType::Regular)) file = state.file;
    if (folder) {
      // A file outside the folder is replaced: folder /n saved with /m/a.md shows the note chosen
      // for /n. Without a usable folder, the file opens alone.
      if (!file || !base::fs::starts_with(*file, *folder)) file = file_for_folder(*folder, app);
    } else if (!file) {
      continue;
    }
    // A note that passes the type check can still fail to read; without a folder that gives
    // nullptr and is not counted.
    if (open_window(folder, file, state.sidebar, std::nullopt, app)) ++opened;
  }
  return opened;
}

std::optional<std::string> file_for_folder(const std::string& folder, ui::App& app) {
  // A remembered note spares the walk through the folder.
  if (auto last = store::session(app).last_in(folder)) return last;
  return first_document(folder);
}

std::optional<std::string> first_document(const std::string& folder) {
  // A window opens on it at once: the walk stops at the first note instead of reading the whole folder.
  return pennet_doc::tree::first_note(folder);
}

}  // namespace pennet_editor::view::nav
