// Moving a note into another folder: by the row menu's folder prompt, or by dragging its row onto a
// folder row or the Files tab's free space.
#include <utility>

#include "base/fs.h"
#include "base/utf8.h"
#include "pennet_editor/session.h"
#include "pennet_editor/view/chrome.h"
#include "pennet_editor/view/files/ops.h"
#include "ui/app.h"
#include "ui/div.h"
#include "ui/window.h"

namespace pennet_editor::view {

// Prompt and drops both end up here. The folder is resolved first, so links and odd spellings
// compare equal; moves that would change nothing return silently, and a taken name or a failed
// rename is flashed.
void Editor::move_into(const std::string& item, const std::string& folder_path, EditorContext& cx) {
  const std::string into = base::fs::canonical(folder_path).value_or(folder_path);
  const auto parts = base::fs::components(item);
  // A path without a last name, such as "/" or one ending in "..", gives nothing to join to the
  // new folder.
  if (parts.size() < 2 || parts.back() == "..") return;
  const std::string name(parts.back());
  const std::string from = base::fs::parent(item);
  const session::PathEq same;
  // The note's own folder, by any spelling of it.
  if (same(from, into) || same(base::fs::canonical(from).value_or(from), into)) return;
  // A folder cannot go inside itself.
  if (base::fs::starts_with(into, item)) return;
  const std::string target = base::fs::join(into, name);
  const std::string taken = session::tilde(into) + " already has a file called " + base::utf8::decode_lossy(name) + ".";
  // This look-up catches the usual clash early; rename_noreplace below still refuses a name taken
  // after it, with the same message.
  if (base::fs::metadata(target)) {
    flash(taken, cx);
    return;
  }
  files::before_change(cx.app(), target);
  if (auto moved = base::fs::rename_noreplace(item, target); !moved) {
    if (moved.error().kind() == base::ErrorKind::AlreadyExists) flash(taken, cx);
    else flash("Couldn't move it: " + moved.error().to_string(), cx);
    return;
  }
  // The folder the note went into opens in the tree.
  sidebar().expand(into);
  // Comes after the rename on disk has succeeded, so a failed move leaves the editors on the old
  // path.
  moved_to(item, target, cx);
}

void files::move_to_folder(const std::string& note, Editor& editor, ui::Window& window, EditorContext& cx) {
  files::ask_path(editor, true, "Move Here", window, cx,
                  [note](Editor& e, const std::string& chosen, ui::Window&, EditorContext& ecx) {
                    e.move_into(note, chosen, ecx);
                  });
}

void files::drop_on_folder(const std::string& folder_path, const DraggedItem& item, Editor& editor, ui::Window& window,
                           EditorContext& cx) {
  // The Files area around the row also takes drops: without this it would get the same one and try
  // to move the item into the listed folder too.
  window.stop_propagation();
  editor.move_into(item.path, folder_path, cx);
}

void files::drop_on_list(const std::string& shown, const DraggedItem& item, Editor& editor, ui::Window&,
                         EditorContext& cx) {
  // The drop needs no stopping here. An item lying directly in the shown folder already is left
  // alone by move_into.
  editor.move_into(item.path, shown, cx);
}

ui::AnyElement files::DragGhost::render(const Tokens& t) const {
  return ui::into_element(kit::surface(ui::div(), popup_look(t, t.sidebar.radius, kit::Elevation::Raised))
                              .id("drag-ghost")
                              .px(t.sidebar.doc_pad)
                              .py(5)
                              .text_size(t.sidebar.doc_title)
                              .font_weight(500)
                              .text_color(t.color.text)
                              .child(label));
}

ui::Window::ElementFn files::start_drag(const std::string& title, ui::Point, ui::Window&) {
  return [ghost = DragGhost{title}](ui::Window&) -> ui::AnyElement {
    // Tokens are looked up at each drawing, not when the drag starts; with none set, nothing is
    // drawn.
    const auto tokens = tokens::current(ui::App::get());
    return tokens ? ghost.render(*tokens) : nullptr;
  };
}

}  // namespace pennet_editor::view
