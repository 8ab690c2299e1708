#pragma once
// The rows the editor view lays out: the note's blocks, the blank rows between them and the caret row.

#include <cstdint>
#include <string_view>
#include <vector>

#include "pennet_doc/block.h"
#include "pennet_editor/state/selection.h"

namespace pennet_editor::state {

// One blank row: an empty line between blocks where the caret can stand.
struct Blank {
  Offset start = 0;              // first offset the row covers
  Offset end = 0;                // last offset the row covers (inclusive)
  Offset caret = 0;              // where the caret goes on this row: the start of its own line
  std::uint64_t next_block = 0;  // the block after the row's gap; the block count after the last block

  bool operator==(const Blank&) const = default;
};

// What one row of the document is: a block, the caret row (the caret on a line no block and no blank row
// covers), or a blank row.
struct DocRow {
  enum class Tag : std::uint8_t { Block = 0, Caret = 1, Blank = 2 };

  Tag tag = Tag::Block;
  std::uint64_t block = 0;  // block: its index
  Offset start = 0;         // blank: the Blank's start
  Offset end = 0;           // blank: the Blank's end
  Offset caret = 0;         // blank: the Blank's caret; caret row: the head

  static DocRow of_block(std::uint64_t index) { return {Tag::Block, index, 0, 0, 0}; }
  static DocRow caret_row(Offset head) { return {Tag::Caret, 0, 0, 0, head}; }
  static DocRow blank(const Blank& b) { return {Tag::Blank, 0, b.start, b.end, b.caret}; }

  bool operator==(const DocRow&) const = default;
};

// Whether an offset lies in a blank row, and the index of the last Blank starting at or before it.
struct InBlank {
  bool inside = false;
  std::uint64_t index = 0;

  bool operator==(const InBlank&) const = default;
};

// A run of consecutive blank lines: the starts of its lines in text order, and which line holds the offset
// it was asked about.
struct Gap {
  std::vector<Offset> lines;
  std::uint64_t index = 0;

  bool operator==(const Gap&) const = default;
};

// The last Blank whose start <= p, and whether p lies within it.
InBlank in_blank(const std::vector<Blank>& blanks, Offset p);
// The blank rows of a text and its blocks, in text order.
std::vector<Blank> blank_rows(std::string_view text, const std::vector<pennet_doc::Block>& blocks);
std::vector<Blank> blank_rows(std::string_view text, const pennet_doc::BlockList& blocks);
// Brings the blank rows of the text before an edit up to date with `text` and `blocks` after it: the gaps
// around the blocks the reparse replaced are walked again, and the rows after them move `shift` bytes
// (modular); after an edit inside one line of a block (Replaced::in_line) the text is not read. Equal to
// blank_rows of the new text, in work proportional to what changed.
void update_blank_rows(std::vector<Blank>& blanks, std::string_view text, const pennet_doc::BlockList& blocks,
                       const pennet_doc::block::Replaced& replaced, std::uint64_t shift);
// Whether the line starting at `line_start` is empty after trimming Unicode white space.
bool line_is_blank(std::string_view text, Offset line_start);
// Whether the text is empty or only Unicode White_Space.
bool all_white_space(std::string_view text);

}  // namespace pennet_editor::state
