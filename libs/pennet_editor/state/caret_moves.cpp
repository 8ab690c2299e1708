// The caret and clipboard actions' document side (see caret_moves.h).
#include "pennet_editor/state/caret_moves.h"

#include <algorithm>

namespace pennet_editor::state {

Offset doc_start(const Document& doc) {
  const auto& blocks = doc.blocks();
  return blocks.empty() ? 0 : blocks.front().content_start;
}

Offset doc_end(const Document& doc) {
  // A text of blank lines alone has no blocks: for "\n\n\n" the start is 0 and the end 3.
  const auto& blocks = doc.blocks();
  return blocks.empty() ? doc.text().size() : blocks.back().end;
}

void place(Document& doc, Offset p, Motion motion) {
  const Offset caret = clamp_offset(doc.text(), p);
  // When extending, the anchor is passed on as it stands; only p is clamped here.
  doc.select({motion == Motion::Extend ? doc.anchor() : caret, caret});
  doc.set_marked(std::nullopt);
}

void caret_to_doc_edge(Document& doc, Direction edge, Motion motion) {
  place(doc, edge == Direction::Forward ? doc_end(doc) : doc_start(doc), motion);
}

// Calls select directly because place would drop the marked range.
void select_all(Document& doc) { doc.select({doc_start(doc), doc_end(doc)}); }

void step_caret(Document& doc, Direction direction, Unit unit, Motion motion) {
  const Selection s = doc.selection();
  if (motion == Motion::Move && unit == Unit::Grapheme && s.anchor != s.head) {
    // Collapsing takes no step: with 1 to 3 selected, Forward lands on 3 and Backward on 1.
    place(doc, direction == Direction::Forward ? std::max(s.anchor, s.head) : std::min(s.anchor, s.head), motion);
  } else {
    place(doc, doc.step(s.head, direction, unit), motion);
  }
}

std::string_view selected_text(const Document& doc) {
  // The caret may stand before the anchor, and an unordered subtraction would wrap.
  const Offset from = std::min(doc.anchor(), doc.head());
  const Offset to = std::max(doc.anchor(), doc.head());
  return std::string_view(doc.text()).substr(from, to - from);
}

std::optional<std::uint64_t> wrap_row(std::uint64_t row, std::uint64_t count, Direction direction) {
  if (count == 0) return std::nullopt;
  // Brings a row left over from a longer list back into range, and keeps row + 1 from overflowing.
  row %= count;
  // Adding count first avoids unsigned wrap: row 0 of 3 backward gives (0 + 3 - 1) % 3 = 2.
  return direction == Direction::Forward ? (row + 1) % count : (row + count - 1) % count;
}

std::optional<std::uint64_t> quick_row(std::uint64_t row, std::uint64_t hits, Direction direction) {
  return wrap_row(row, std::min(hits, kQuickRows), direction);
}

}  // namespace pennet_editor::state
