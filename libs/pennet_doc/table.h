#pragma once
// Pipe tables: a plain line-and-cell reading of a table's source (independent of the Markdown parser), the
// canonical column-aligned text of a table, a blank row shaped like the header, and the display projection
// of a table block as a grid of cells.
//
// Pure functions, no errors. Offsets are UTF-8 byte offsets into the note text, on character boundaries.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pennet_doc/block.h"
#include "pennet_doc/note_text.h"
#include "pennet_doc/projection.h"

namespace pennet_doc {

// One cell of a table line.
struct TableCell {
  std::uint64_t start = 0;       // after the pipe that opens it, or the content start
  std::uint64_t end = 0;         // the pipe that closes it, or the content end
  std::uint64_t text_start = 0;  // start moved forward over blanks and tabs
  std::uint64_t text_end = 0;    // end moved back over blanks and tabs; a blank cell has both at `end`

  bool operator==(const TableCell&) const = default;
};

// One line of a table.
struct TableLine {
  std::vector<TableCell> cells;
  std::uint64_t start = 0;          // first byte of the line, container prefix included
  std::uint64_t end = 0;            // end of the content, trailing CR and LF left out
  std::uint64_t content_start = 0;  // after the container prefix
  std::uint64_t content_end = 0;    // equal to end
  bool leading_pipe = false;        // the first non-white-space character is an unescaped '|'
  bool trailing_pipe = false;       // the last one is an unescaped '|' other than the leading one

  bool operator==(const TableLine&) const = default;
};

// A table rewritten in canonical form by Table::realign.
struct Realigned {
  std::string text;                                     // lines joined by the table's line ending, none after the last
  std::vector<std::vector<std::uint64_t>> cell_starts;  // per line, where each cell's content begins in text

  bool operator==(const Realigned&) const = default;
};

namespace table {

// Where the caret is when a table is realigned: the line (the delimiter row is line 1), the cell, and the
// caret's offset. Blanks of that cell before the caret survive the realignment.
struct KeepPoint {
  std::size_t line = 0;
  std::size_t cell = 0;
  std::uint64_t offset = 0;
};

// A parsed table: line 0 is the header, line 1 the delimiter row.
struct Table {
  std::vector<TableLine> lines;
  std::string line_ending = "\n";  // "\n" or "\r\n", used between lines when the table is rewritten
  bool prefixed = false;           // parsed with a container prefix (inside a quote or a list)

  // Reads the lines of text[start, end). Up to `prefix_width` bytes of tabs, blanks and '>' at the start of
  // each line are container prefix.
  static Table parse_range(std::string_view text, std::uint64_t start, std::uint64_t end, std::uint64_t prefix_width);

  // Whether the table's source already is its realigned form. Never for a prefixed table.
  static bool aligned(const Table& table, std::string_view text);

  // Whether every line could show as wide as the delimiter row, as the lines of a realigned table do: none
  // is shorter in bytes (no character shows wider than its bytes), and none of printable ASCII alone is
  // longer. False rules realigned form out after reading a line or two of most hand-made tables, where
  // realigning to compare would read them all.
  static bool widths_could_match(const Table& table, std::string_view text);

  // The table with every column padded to its widest cell and the delimiter row regenerated from its
  // alignment marks. None for fewer than two lines or ragged rows.
  static std::optional<Realigned> realign(const Table& table, std::string_view text, std::optional<KeepPoint> keep);

  // A blank row shaped like the header, without line ending. The table must have a line.
  static std::string empty_row(const Table& table);

  bool operator==(const Table&) const = default;
};

// One line of a table read alone, and its index among the table's lines: 0 for the header, 1 for the
// delimiter row, 2 for every line after them.
struct LineAt {
  std::size_t index = 0;
  TableLine line;

  bool operator==(const LineAt&) const = default;
};

// The line holding `p` of the table that Table::parse_range reads from text[start, end) with that prefix
// width, read as parse_range reads it but without the lines around it; none when no line holds p. `text`
// needs to reach through that line only. A keystroke in a long table finds its cell this way.
std::optional<LineAt> line_at(std::string_view text, std::uint64_t start, std::uint64_t end, std::uint64_t prefix_width,
                              std::uint64_t p);

// Table::widths_could_match for the table Table::parse_range would read from the note's bytes [start, end),
// read line by line and only as far as the first line that rules realigned form out.
bool widths_could_match(const NoteText& text, std::uint64_t start, std::uint64_t end);

// [start, end) without leading and trailing blanks and tabs; empty at `end` when nothing else is left.
Range trim_cell(std::string_view text, std::uint64_t start, std::uint64_t end);

// The projection of a table block: one run of display text per cell, cells separated by single line feeds,
// markup hidden except in the cell holding the caret of an active block. None when the block's text does not
// read as a table.
std::optional<Projection> project(std::string_view text, const Block& block, const Reveal& reveal);

}  // namespace table
}  // namespace pennet_doc
