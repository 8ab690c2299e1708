// The page's rows as laid out: what the layout of one row holds (view/layout.cpp), the row as placed in a
// frame in window coordinates with its queries (view/paint.cpp, view/caret.cpp), and the mapping of offsets
// between a block's source and its display text (view/rows.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pennet_doc/block.h"
#include "pennet_doc/display.h"
#include "pennet_editor/state.h"
#include "ui/geometry.h"
#include "ui/text.h"

namespace pennet_editor::view {

using Offset = std::uint64_t;

// One display line of a row: a run of display text up to a line break, which the text system may wrap
// into several visual lines. A table cell is one display line.
struct Line {
  ui::ShapedLinePtr layout;
  Offset start = 0;  // display offset of its first character
  float x = 0;       // where its text begins, from the row's origin
  float left = 0;    // the left edge of its table cell, from the row's origin; 0 outside tables
  float y = 0;       // its top, from the row's origin
};

// The cell grid of a table row: column edges from the table's left and row edges from its top, each list
// starting with 0.
struct TableGrid {
  std::vector<float> columns;
  std::vector<float> rows;
};

// What a row's layout holds before and after it is placed in a frame.
struct RowLayout {
  state::DocRow row;
  // The display text, its segments and, for a table, the cells; empty for rows that are not blocks.
  pennet_doc::Projection projection;
  std::vector<Line> lines;
  std::optional<TableGrid> grid;
  std::optional<pennet_doc::Block> block;  // a copy of the row's block
  std::optional<std::string> model;        // the 3D model the row embeds
};

// A long block's display lines, indexed instead of shaped at once: every line has its start and an
// estimated top in `lines` (no layout yet), and only the lines that reach the window are shaped, their
// heights corrected as they are (the lines after them move). What shaping a line needs is kept here.
struct LineIndex {
  std::vector<ui::TextRun> runs;  // of the whole display text
  std::vector<Offset> run_ends;   // display offset where each run ends
  float size = 0;
  float wrap = 0;
  float advance = 0;  // estimated width of one byte of text
};

// Blocks with at least this many display lines are indexed by line.
inline constexpr uint64_t kIndexedLines = 64;

// The layout of one row before it is placed in the frame.
struct Shaped : RowLayout {
  float model_height = 0;  // room for the model and its caption gap
  float indent = 0;
  float above = 0;
  float below = 0;
  float line_height = 0;
  float height = 0;                // all its visual lines, or the whole table
  std::optional<LineIndex> index;  // a long block, indexed by line

  // above + model_height + height + below; a height that is not a finite number counts as 0, so a broken
  // theme cannot stall scrolling.
  float total() const;
};

// One row as laid out in a frame, in window coordinates.
struct PlacedRow : RowLayout {
  ui::Bounds model_box;  // meaningful only with a model
  ui::Point origin;      // top-left corner of the row's text
  float bottom = 0;      // the top of the next row
  float line_height = 0;
  float height = 0;

  // ---- Queries on the laid-out row (view/paint.cpp)
  // A block row (with its copy) holds content start..end; the caret row its offset; a blank row its range.
  bool holds(Offset offset) const;
  // The top-left corner of the caret at a source offset; the origin for a row that is not a block.
  ui::Point point_of(Offset offset) const;
  // One rectangle per visual line from start to end: the first from start, the last to end (or to `right`
  // with extend), the ones between across to `right`. With a clip, only lines that can meet its vertical
  // range are visited, and lines beyond it are left out.
  std::vector<ui::Bounds> range_rects(Offset start, Offset end, bool extend, float right,
                                      std::optional<ui::Bounds> clip = std::nullopt) const;
  // The display index under a window point (view/caret.cpp): on the line at that height (of table cells
  // side by side, the last whose left edge is at or before x; above every line, the first line), the
  // index its wrapped line finds closest, the height kept within the line's visual lines.
  Offset index_at(float x, float y) const;
};

// What the prepaint hands to the paint.
struct Prepainted {
  std::vector<PlacedRow> rows;
  ui::Bounds column;
};

// ---- Indexed lines (view/lines.cpp)
// The index of a display text under the wrap width: one unshaped line per display line, each estimated at
// the visual lines its length fills at `advance` per byte. Answers the total height.
float index_lines(std::string_view text, const LineIndex& index, float line_height, std::vector<Line>& out);
// Shapes the indexed row's unshaped lines that meet from..to (from the row's text top), correcting their
// heights: the lines below them, and the row's height, move by the difference. Lines above `from` keep
// their place, so the line at the view's top stays where it is. Answers the number of lines shaped.
uint64_t shape_lines_in(Shaped& row, float from, float to);
// The display line of an indexed row holding y (from the row's text top): its position in `lines`.
uint64_t line_at(const std::vector<Line>& lines, float y);

// Display offsets of a source range's start and end through a projection's segments.
Offset display_start(const pennet_doc::Projection& projection, Offset source);
Offset display_end(const pennet_doc::Projection& projection, Offset source);
// Where a display offset stands in a row's lines, from the row's origin: on the last line starting at or
// before it (the first when none), at the position its wrapped line gives; (0, 0) without lines.
ui::Point display_point(const std::vector<Line>& lines, float line_height, Offset display);
// Where the caret at a source offset stands in a laid-out row, from the row's origin: display_point of the
// offset mapped as a range's end.
ui::Point caret_point(const pennet_doc::Projection& projection, const std::vector<Line>& lines, float line_height,
                      Offset source);

}  // namespace pennet_editor::view
