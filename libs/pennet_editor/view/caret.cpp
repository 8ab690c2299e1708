// Hit tests and caret motion over the last frame's rows: the display index and note offset under a point,
// the 3D model under a point, vertical motion with its goal x, the visual line's edges, and deleting to
// them. Nothing here lays text out: a row that was not in the last frame is reached through the
// document's rows instead.
#include <algorithm>
#include <cmath>

#include "pennet_doc/slash.h"
#include "pennet_editor/state/caret_moves.h"
#include "pennet_editor/view.h"
#include "pennet_editor/view/actions.h"

namespace pennet_editor::view {

namespace {

using state::Direction;
using state::Join;
using state::Motion;
using Tag = state::DocRow::Tag;

// Far enough left or right of any line that the wrapped line answers its start or end.
constexpr float kFarAway = 1000000;

// The note offset at a point of a row: a row that is not a block has one place for the caret; a block
// row maps the display index under the point back to the note.
Offset row_offset(const PlacedRow& g, float x, float y, Join join) {
  if (g.row.tag != Tag::Block) return g.row.caret;
  if (!g.block) return 0;
  return state::source_of(g.projection, *g.block, g.index_at(x, y), join);
}

// The first row of the frame that holds the offset.
const PlacedRow* row_holding(const std::vector<PlacedRow>& rows, Offset offset) {
  const auto it = std::find_if(rows.begin(), rows.end(), [&](const PlacedRow& g) { return g.holds(offset); });
  return it == rows.end() ? nullptr : &*it;
}

// Where Up or Down lands by the document's rows alone: the next row's start going down, the previous
// row's end going up; past the last row the document's last place, before the first its first place.
Offset by_document_rows(const state::Document& doc, Offset caret, bool down) {
  const uint64_t count = doc.row_count();
  const uint64_t row = doc.row_of(caret);
  if (!down && row == 0) return state::doc_start(doc);
  const uint64_t target = down ? row + 1 : row - 1;
  if (target >= count) return down ? state::doc_end(doc) : state::doc_start(doc);
  const state::DocRow r = doc.row(target);
  if (r.tag != Tag::Block) return r.caret;
  const pennet_doc::Block& block = doc.blocks()[r.block];
  return down ? block.content_start : block.end;
}

}  // namespace

Offset PlacedRow::index_at(float x, float y) const {
  if (lines.empty()) return 0;
  const float dx = x - origin.x, dy = y - origin.y;
  // Lines are stacked top to bottom; the cells of a table row share one y.
  const auto below = std::partition_point(lines.begin(), lines.end(), [&](const Line& l) { return l.y <= dy; });
  auto line = lines.begin();
  if (below != lines.begin()) {
    const float top = std::prev(below)->y;
    auto first = std::prev(below);
    while (first != lines.begin() && std::prev(first)->y == top) --first;
    line = first;
    for (auto it = first; it != below; ++it)
      if (it->left <= dx) line = it;
  }
  if (!line->layout) return line->start;
  // A theme with tiny sizes can make a line's height under a pixel: the range then shrinks to its top.
  const float h = std::fmax(float(line->layout->sub_line_count()) * line_height - 1, 0.f);
  const float y_in = std::fmin(std::fmax(dy - line->y, 0.f), h);
  return line->start + line->layout->closest_index_for_position({dx - line->x, y_in}, line_height);
}

std::optional<Offset> Editor::offset_at(ui::Point point) const {
  const auto& geometry = page.rows();
  if (!geometry || geometry->empty()) return std::nullopt;
  const auto& rows = *geometry;
  const auto it = std::find_if(rows.begin(), rows.end(), [&](const PlacedRow& g) { return g.bottom > point.y; });
  const PlacedRow& g = it == rows.end() ? rows.back() : *it;
  return row_offset(g, point.x, point.y, Join::Earlier);
}

std::optional<std::string> Editor::link_at(ui::Point point) const {
  if (!page.rows()) return std::nullopt;
  for (const PlacedRow& g : *page.rows())
    if (g.model && g.model_box.contains(point)) return g.model;
  return std::nullopt;
}

void Editor::move_vertically(Direction direction, Motion motion, EditorContext& cx) {
  const bool down = direction == Direction::Forward;
  // The menu takes Up and Down while it has matches: the highlight wraps at both ends.
  if (motion == Motion::Move && slash_menu.step(direction)) {
    cx.notify();
    return;
  }
  const Offset caret = doc.head();
  if (page.rows()) {
    const auto& rows = *page.rows();
    if (const PlacedRow* g = row_holding(rows, caret)) {
      const ui::Point p = g->point_of(caret);
      const float x = page.goal_x().value_or(p.x);
      const float lh = g->line_height;
      const float y = down ? p.y + 1.5f * lh : p.y - 0.5f * lh;
      std::optional<Offset> target;
      if (g->origin.y <= y && y < g->origin.y + g->height) {
        target = row_offset(*g, x, y, Join::Earlier);
      } else {
        const auto i = size_t(g - rows.data());
        const bool has_next = down ? i + 1 < rows.size() : i > 0;
        if (has_next) {
          const PlacedRow& n = rows[down ? i + 1 : i - 1];
          const float ny = down ? n.origin.y + 0.5f * n.line_height : n.origin.y + n.height - 0.5f * n.line_height;
          target = row_offset(n, x, ny, Join::Earlier);
        }
      }
      if (target) {
        state::place(doc, *target, motion);
        page.set_reveal(true);
        page.set_goal_x(x);
        cx.notify();
        return;
      }
    }
  }
  state::place(doc, by_document_rows(doc, caret, down), motion);
  after_edit(cx);
}

void Editor::caret_to_line_edge(Direction edge, Motion motion, EditorContext& cx) {
  const bool end = edge == Direction::Forward;
  const Offset caret = doc.head();
  if (const PlacedRow* g = page.rows() ? row_holding(*page.rows(), caret) : nullptr) {
    Offset target = caret;
    if (g->row.tag == Tag::Block && g->block) {
      const ui::Point p = g->point_of(caret);
      const Offset d = g->index_at(end ? kFarAway : -kFarAway, p.y + 0.5f * g->line_height);
      // Where the line's edge meets hidden text, the start stays before it and the end goes past it.
      target = state::source_of(g->projection, *g->block, d, end ? Join::Later : Join::Earlier);
    }
    state::place(doc, target, motion);
  }
  after_edit(cx);
}

void Editor::delete_to_line_edge(Direction direction, EditorContext& cx) {
  if (doc.anchor() == doc.head()) caret_to_line_edge(direction, Motion::Extend, cx);
  if (direction == Direction::Forward) doc.delete_forward(state::Unit::Grapheme);
  else doc.backspace(state::Unit::Grapheme);
  after_edit(cx);
}

// ---- The actions of this file: each one call with constant arguments

#define CARET_ACTION(Name, operation, ...) \
  void handle(Editor& e, const ::pennet_editor::Name&, ui::Window&, EditorContext& cx) { e.operation(__VA_ARGS__, cx); }
CARET_ACTION(MoveUp, move_vertically, Direction::Backward, Motion::Move)
CARET_ACTION(MoveDown, move_vertically, Direction::Forward, Motion::Move)
CARET_ACTION(SelectUp, move_vertically, Direction::Backward, Motion::Extend)
CARET_ACTION(SelectDown, move_vertically, Direction::Forward, Motion::Extend)
CARET_ACTION(LineStart, caret_to_line_edge, Direction::Backward, Motion::Move)
CARET_ACTION(LineEnd, caret_to_line_edge, Direction::Forward, Motion::Move)
CARET_ACTION(SelectLineStart, caret_to_line_edge, Direction::Backward, Motion::Extend)
CARET_ACTION(SelectLineEnd, caret_to_line_edge, Direction::Forward, Motion::Extend)
CARET_ACTION(BackspaceLine, delete_to_line_edge, Direction::Backward)
CARET_ACTION(DeleteLine, delete_to_line_edge, Direction::Forward)
#undef CARET_ACTION

}  // namespace pennet_editor::view
