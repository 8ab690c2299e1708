// Jumps to a heading of the note, from the outline's rows, the headings menu and quick open.
#include "pennet_editor/view.h"
#include "ui/window.h"

namespace pennet_editor::view {

void Editor::jump_to_heading(Offset offset, ui::Window& window, EditorContext& cx) {
  // The back history keeps where the caret was.
  if (path) {
    Spot spot{*path, doc.head()};
    if (back.empty() || !(back.back() == spot)) back.push_back(std::move(spot));
    forward.clear();
  }
  doc.place_caret(offset);
  doc.set_marked(std::nullopt);
  // The heading's row first, from its top; the view does not scroll on to the caret.
  top_row = doc.row_of(doc.head());
  top_dy = 0;
  scroll_delta = 0;
  reveal = false;
  goal_x.reset();
  focus.focus(window);
  cx.notify();
}

}  // namespace pennet_editor::view
