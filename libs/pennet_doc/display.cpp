/*
 * Copies the visible pieces of a block into the display text in order, adding for each copy a
 * segment that ties its display position to its note offset; hidden pieces add nothing, so their
 * neighbours become adjacent.
 */
#include "pennet_doc/display.h"

#include "pennet_doc/table.h"

namespace pennet_doc::display {
namespace {

// Both ends count as inside: in "a **b** c" the construct is 2..7, so a caret at 2 or 7 reveals
// its marks.
bool within(std::optional<std::uint64_t> offset, Range range) {
  return offset && range.start <= *offset && *offset <= range.end;
}

}  // namespace

Projection project(std::string_view text, const Block& block, const Reveal& reveal) {
  if (block.kind == BlockKind::Table) {
    if (auto table = table::project(text, block, reveal)) return std::move(*table);
  }
  Projection out;
  if (block.kind == BlockKind::Rule && !reveal.block_active) return out;

  const bool active = reveal.block_active;
  // The segment goes in before the append, while out.text.size() is still the display start of the
  // run.
  auto show = [&](std::uint64_t start, std::uint64_t end, SegmentKind kind) {
    if (start >= end) return;
    out.segments.push_back({start, out.text.size(), end - start, kind});
    out.text.append(text.substr(start, end - start));
  };
  for (const Piece& piece : block.pieces) {
    if (piece.start >= piece.end) continue;
    switch (piece.tag()) {
      case PieceKind::Tag::Text: show(piece.start, piece.end, SegmentKind::text(piece.kind.style)); break;
      case PieceKind::Tag::LineBreak: show(piece.start, piece.end, SegmentKind::text({})); break;
      case PieceKind::Tag::InlineMark:
        // The markup of an emphasis, link or code span shows while the caret or the anchor touches it.
        if (active && (within(reveal.caret, piece.payload()) || within(reveal.anchor, piece.payload())))
          show(piece.start, piece.end, SegmentKind::mark());
        break;
      case PieceKind::Tag::Mark:
        if (active) show(piece.start, piece.end, SegmentKind::mark());
        break;
      case PieceKind::Tag::Fence:
        if (active) {
          show(piece.start, piece.end, SegmentKind::mark());
        } else {
          // An opening fence 0..10 with info 3..10 shows seven bytes; a closing fence's empty
          // info, such as 20..20, adds no segment.
          Range info = piece.payload();
          show(info.start, info.end, SegmentKind::label());
        }
        break;
      case PieceKind::Tag::Prefix: break;
    }
  }
  return out;
}

}  // namespace pennet_doc::display
