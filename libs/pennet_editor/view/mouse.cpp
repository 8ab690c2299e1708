// The page's mouse: a left press places the caret or selects a word or a block, a drag extends the
// selection, a release ends it; over a 3D model the left button orbits its camera; the wheel scrolls the
// page or zooms a model. Positions are window points, answered from the last frame's rows.
#include <algorithm>
#include <cmath>
#include <utility>

#include "pennet_doc/display.h"
#include "pennet_editor/state/caret_moves.h"
#include "pennet_editor/tokens.h"
#include "pennet_editor/view.h"
#include "pennet_editor/view/orbit.h"
#include "ui/input.h"
#include "ui/window.h"

namespace pennet_editor::view {

namespace {

using state::Join;
using state::Motion;

// The word under a note offset as the page shows its block (the held selection decides what markup is
// revealed): the piece between word boundaries that holds it; none on blanks or punctuation.
std::optional<state::Selection> word_at(const state::Document& doc, Offset offset, state::Selection shown) {
  const auto index = doc.block_at(offset);
  if (!index) return std::nullopt;
  const pennet_doc::Block& block = doc.blocks()[*index];
  const pennet_doc::Projection proj =
      pennet_doc::display::project(doc.text_through_line(block.end), block, reveal_for(block, shown));
  const auto piece = state::word_piece(proj.text, display_end(proj, offset));
  if (!piece) return std::nullopt;
  return state::Selection{state::source_of(proj, block, piece->start, Join::Later),
                          state::source_of(proj, block, piece->end, Join::Earlier)};
}

}  // namespace

void Editor::mouse_down(const ui::MouseDownEvent& event, ui::Window& window, EditorContext& cx) {
  focus.focus(window);
  if (press_model(*this, event.position, event.click_count)) {
    cx.notify();
    return;
  }
  const auto offset = offset_at(event.position);
  if (!offset) return;
  if (!doc.press()) doc.set_press(doc.selection());
  if (event.click_count <= 1) {
    state::place(doc, *offset, event.modifiers.shift ? Motion::Extend : Motion::Move);
  } else if (event.click_count == 2) {
    if (const auto word = word_at(doc, *offset, *doc.press())) {
      doc.select(*word);
      doc.set_marked(std::nullopt);
    }
  } else if (const auto index = doc.block_at(*offset)) {
    const pennet_doc::Block& block = doc.blocks()[*index];
    doc.select({block.content_start, block.end});
    doc.set_marked(std::nullopt);
  }
  page.set_selecting(true);
  page.set_goal_x(std::nullopt);
  refresh_slash();
  cx.notify();
}

void Editor::mouse_move(const ui::MouseMoveEvent& event, EditorContext& cx) {
  if (orbit) {
    if (drag_model(*this, event.position, event.dragging())) cx.notify();
    return;
  }
  if (!page.selecting() || !event.dragging()) return;
  const auto offset = offset_at(event.position);
  if (!offset || doc.clamp(*offset) == doc.head()) return;
  state::place(doc, *offset, Motion::Extend);
  // The page follows the head while dragging, past the window's edges too.
  page.set_reveal(true);
  cx.notify();
}

void Editor::mouse_up(EditorContext& cx) {
  const bool was_selecting = page.selecting();
  page.set_selecting(false);
  end_model_drag(*this);
  if (!was_selecting) return;
  const bool held = doc.press().has_value();
  doc.set_press(std::nullopt);
  // The reveal follows the live selection again.
  if (held) cx.notify();
}

void Editor::scroll_wheel(const ui::ScrollWheelEvent& event, EditorContext& cx) {
  const auto tokens = tokens::current(cx.app());
  // A wheel's lines are body lines; a touchpad's pixels count as they come.
  const float delta = event.delta.pixels(tokens->text.body * tokens->text.body_line).y;
  if (zoom_model(*this, event.position, delta, event.modifiers)) {
    cx.notify();
    return;
  }
  // Qt's positive y scrolls towards the top; scroll_delta grows towards the note's end.
  page.scroll_by(-delta);
  cx.notify();
}

}  // namespace pennet_editor::view
