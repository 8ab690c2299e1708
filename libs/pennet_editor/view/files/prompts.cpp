// The desktop's path prompts of a window (Open, Open Folder, another notes folder) and showing a chosen
// folder in the window.
#include <utility>

#include "base/fs.h"
#include "pennet_editor/session.h"
#include "pennet_editor/view/files/ops.h"
#include "pennet_editor/view/nav.h"
#include "pennet_editor/view/store.h"
#include "ui/app.h"
#include "ui/desktop.h"
#include "ui/window.h"

namespace pennet_editor::view {

namespace {

std::string resolved(const std::string& path) { return base::fs::canonical(path).value_or(path); }

// Open and Open Folder: a folder is shown here; a note outside this window's folder opens where navigation
// puts it; any other note opens here, on the history.
void open_rule(Editor& editor, const std::string& chosen, ui::Window& window, EditorContext& cx) {
  const std::string path = resolved(chosen);
  if (base::fs::is_dir(path)) {
    editor.open_chosen(path, window, cx);
    return;
  }
  if (editor.folder && !base::fs::starts_with(path, editor.folder->path)) {
    cx.app().defer([path](ui::App& app) { nav::open_file(path, std::nullopt, app); });
    return;
  }
  editor.go_to_file(path, std::nullopt, window, cx);
}

}  // namespace

void files::ask_path(const Editor& editor, bool folders, std::string button, ui::Window& window, EditorContext& cx,
                     files::PromptRule rule) {
  ui::PathPrompt options;
  options.files = !folders;
  options.directories = folders;
  options.multiple = false;
  options.prompt = std::move(button);
  // Not the process's working folder, which means nothing to a person who started the program from a menu.
  if (editor.folder) options.start_in = editor.folder->path;
  else if (auto notes = store::notes_folder(cx.app())) options.start_in = *notes;
  ui::Desktop::get().prompt_for_paths(
      window, options, [weak = cx.weak_entity(), rule = std::move(rule)](ui::PathAnswer answer, ui::Window& w) {
        if (!answer || !*answer || (*answer)->empty()) return;
        const std::string chosen = (*answer)->front().string();
        weak.update([&](Editor& e, EditorContext& ecx) { rule(e, chosen, w, ecx); });
      });
}

void Editor::prompt_open(bool folders, ui::Window& window, EditorContext& cx) {
  files::ask_path(*this, folders, folders ? "Open Folder" : "Open", window, cx, open_rule);
}

void Editor::prompt_notes_folder(ui::Window& window, EditorContext& cx) {
  files::ask_path(*this, true, "Use for Notes", window, cx,
                  [](Editor& e, const std::string& chosen, ui::Window& w, EditorContext& ecx) {
                    store::Store& store = store::ensure(ecx.app());
                    // Kept as the user gave it: the folder they chose, links and all.
                    store.session.notes = chosen;
                    store::save_session(store);
                    e.open_chosen(chosen, w, ecx);
                  });
}

void Editor::open_chosen(const std::string& folder_path, ui::Window& window, EditorContext& cx) {
  ui::App& app = cx.app();
  const std::string path = resolved(folder_path);
  const session::PathEq same;
  if (folder && same(folder->path, path)) return;
  bool elsewhere = false;
  for (const auto& [w, other] : nav::editor_windows(app)) {
    if (other.id() == cx.entity_id()) continue;
    const auto& shown = other.read().folder;
    if (shown && same(shown->path, path)) elsewhere = true;
  }
  // Another window shows it, or this window's untitled writing has nowhere to go and must stay: the
  // folder comes forward or opens in a window of its own.
  if (elsewhere || unsaved_untitled()) {
    app.defer([path](ui::App& a) { nav::open_folder(path, a); });
    return;
  }
  const auto note = nav::file_for_folder(path, app);
  leave_document(app);
  history_.clear();
  show_folder(path, window, cx);
  if (note) {
    open_file(*note, window, cx);
  } else {
    reset_view(window);
    start_note(path, app);
    remember_window(cx);
  }
  cx.notify();
}

}  // namespace pennet_editor::view
