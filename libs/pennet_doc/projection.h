#pragma once
// What a block's display projection is made of: what markup it reveals, the runs of display text mapped
// back to the note, and the cell layout of a projected table. display.h and table.h both build projections
// and include this header; it includes neither of them.
//
// Offsets are UTF-8 byte offsets, into the note text or into the display text.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pennet_doc/block.h"

namespace pennet_doc {

// How much markup a projection may show. The default value reveals nothing (the plain text of a block).
struct Reveal {
  std::optional<std::uint64_t> caret;
  std::optional<std::uint64_t> anchor;
  bool block_active = false;  // only the block being edited shows any markup

  bool operator==(const Reveal&) const = default;
};

// How a run of display text is drawn.
struct SegmentKind {
  enum class Tag : std::uint8_t {
    Text = 0,   // content, drawn with `style`
    Mark = 1,   // markup shown because it is revealed
    Label = 2,  // a code fence's info string, shown in place of the hidden fence line
  };

  Tag tag = Tag::Text;
  Style style;  // text only

  static SegmentKind text(Style style) { return {Tag::Text, style}; }
  static SegmentKind mark() { return {Tag::Mark, {}}; }
  static SegmentKind label() { return {Tag::Label, {}}; }

  bool operator==(const SegmentKind&) const = default;
};

// One run of display text and the note bytes it copies: display [display_start, +length) equals note
// [source_start, +length).
struct Segment {
  std::uint64_t source_start = 0;
  std::uint64_t display_start = 0;
  std::uint64_t length = 0;
  SegmentKind kind;

  bool operator==(const Segment&) const = default;
};

// Column alignment of a pipe table, from its delimiter row.
enum class Align : std::uint8_t { Left = 0, Center = 1, Right = 2 };

// A display range [start, end) of one table cell.
struct CellRange {
  std::uint64_t start = 0;
  std::uint64_t end = 0;

  bool operator==(const CellRange&) const = default;
};

// The table part of a projection: where each cell lies in the display text, so that the view can draw a grid.
struct TableLayout {
  // The cell shown with its source: (row, column); row 0 is the header, body rows count from 1.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> active_cell;
  std::vector<Align> alignments;             // one per column
  std::vector<std::vector<CellRange>> rows;  // header first, one range per cell

  bool operator==(const TableLayout&) const = default;
};

// The projection of one block.
//
// Invariants: every segment is at least one byte long; segments are in strictly increasing order of display
// start and of source start and overlap on neither side; a segment's display bytes equal its note bytes.
// Without a table layout the display text is exactly the segments' bytes in order; with one, the only bytes
// no segment covers are the single line feeds between cells. Note bytes no segment covers are hidden.
struct Projection {
  std::optional<TableLayout> table;  // present when the block was projected as a table
  std::string text;                  // the display text
  std::vector<Segment> segments;     // in display order

  bool operator==(const Projection&) const = default;
};

}  // namespace pennet_doc
