// Jumps to a heading of the note, from the outline's rows, the headings menu and quick open.
#include <algorithm>

#include "pennet_editor/view.h"
#include "ui/window.h"

namespace pennet_editor::view {

size_t indent_steps(uint8_t level, uint8_t base_level) {
  return level > base_level ? std::min<size_t>(level - base_level, 4) : 0;
}

void Editor::jump_to_heading(Offset offset, ui::Window& window, EditorContext& cx) {
  push_history();
  jump_to(offset);
  focus.focus(window);
  cx.notify();
}

}  // namespace pennet_editor::view
