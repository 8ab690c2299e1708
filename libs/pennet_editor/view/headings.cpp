// Jumps to a heading of the note, from the outline's rows, the headings menu and quick open.
#include "pennet_editor/view.h"
#include "ui/window.h"

namespace pennet_editor::view {

void Editor::jump_to_heading(Offset offset, ui::Window& window, EditorContext& cx) {
  push_history();
  jump_to(offset);
  focus.focus(window);
  cx.notify();
}

}  // namespace pennet_editor::view
