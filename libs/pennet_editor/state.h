#pragma once
// The editable note behind an editor window: text, line ending, blocks, the rows the view lays out, the
// selection, the IME marked range, undo and redo, and a revision counter.
//
// Every change of the text goes through Document::apply, which applies byte-range edits, records them as
// Changes, reparses the touched blocks, recomputes the blank rows, places the caret and extends the last undo
// step or starts a new one. Typing, composition and the editing commands are thin layers over it.
//
// UI-free: the view owns a Document and calls into it on the UI thread. Offsets are UTF-8 byte offsets into
// the text, on character boundaries.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "pennet_doc/block.h"
#include "pennet_doc/table.h"
#include "pennet_editor/state/format.h"

namespace pennet_editor::state {

using Offset = std::uint64_t;

// A selection: the head is the caret, the anchor the other end; equal when nothing is selected.
struct Selection {
  Offset anchor = 0;
  Offset head = 0;

  bool operator==(const Selection&) const = default;
};

// Who made an edit; decides how it groups into undo steps. 3 is not produced.
enum class EditKind : std::uint8_t {
  TableWord = 0,  // typing into a table cell, text without white space
  Table = 1,      // every other table edit
  Typing = 2,     // text typing, IME composition, replacement
  Command = 4,    // an editing or formatting command
  External = 5,   // an outside change
};

// One replacement as recorded: applying replaces [offset, offset + old_text.size()) by new_text; reverting
// replaces [offset, offset + new_text.size()) by old_text.
struct Change {
  std::string old_text;
  std::string new_text;
  Offset offset = 0;

  bool operator==(const Change&) const = default;
};

// One undo step.
struct Txn {
  std::vector<Change> changes;  // in the order they were applied
  base::Instant time;           // when its last edit was recorded
  Selection before;             // restored by undo
  Selection after;              // restored by redo
  EditKind kind = EditKind::Typing;  // the kind of its first edit
};

// One edit handed to Document::apply: replace [start, end) by text.
struct Edit {
  Offset start = 0;
  Offset end = 0;
  std::string text;
};

// One blank row: an empty line between blocks where the caret can stand.
struct Blank {
  Offset start = 0;            // first offset the row covers
  Offset end = 0;              // last offset the row covers (inclusive)
  Offset caret = 0;            // where the caret goes on this row: the start of its own line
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

// The caret's place in a pipe table: the table block parsed from the current text, its index among the
// blocks, the caret's line in the table (never 1, the delimiter row) and the caret's cell in that line.
struct TableCursor {
  pennet_doc::table::Table table;
  std::uint64_t block = 0;
  std::uint64_t row = 0;
  std::uint64_t cell = 0;
};

class Document {
 public:
  // A fresh document over `text`: empty history, revision 0, caret at the first block's content start.
  // The clock is read for undo grouping and parse timing; it must outlive the document.
  explicit Document(std::string text, const base::Clock& clock = base::system_clock());

  // --- Edits and undo ---

  // Applies the edits (largest start first; equal starts in the given order), reparses, and records them
  // in the last undo step or a new one. With a caret, anchor and head go there (clamped, floored).
  void apply(std::vector<Edit> edits, EditKind kind, std::optional<Offset> caret);
  void undo();
  void redo();
  // Typing: replaces the marked range or the selection by the text, caret after it. Tries the table route
  // first and pads text typed into a run of blank lines with line endings.
  void insert(std::string_view text);
  // Replaces [start, end) by the text in the document's line ending, caret after it.
  void replace(Offset start, Offset end, std::string_view text);
  // IME composition: replaces the range (or the marked range, or the selection) by the composing text
  // unchanged; the marked range then covers it. `selected` is counted within the text.
  void compose(std::optional<pennet_doc::Range> range, std::string_view text,
               std::optional<pennet_doc::Range> selected);
  // One command edit (kind 4): caret at `caret`, or right after the text.
  void splice(Offset start, Offset end, std::string_view text, std::optional<Offset> caret = std::nullopt);
  // Brings blocks, flag and blank rows up to date after the text changed by `changes`; bumps the revision.
  void reparse(base::Instant changed, const std::vector<Change>& changes);

  // --- Rows ---

  // The row at index i (not bounds-checked). Logarithmic in the number of blocks and blank rows.
  DocRow row(std::uint64_t i) const;
  // The index of the row showing offset p.
  std::uint64_t row_of(Offset p) const;
  // The number of blocks and blank rows that end before p.
  std::uint64_t rows_before(Offset p) const;
  // Whether the caret row exists: the head lies in no block and no blank row.
  bool has_caret_row() const;
  // Index of the block holding p (content start <= p <= end), if any.
  std::optional<std::uint64_t> block_at(Offset p) const;

  // --- Caret stepping ---

  // The next caret position from `offset`, forward or backward, by grapheme or by word, over what the view
  // shows of the block under it. Changes nothing.
  Offset step(Offset offset, bool forward, bool by_word) const;

  // --- Enter, line breaks and indentation ---

  void enter();
  void line_break();
  void indent(bool outdent);
  // Removes the block's marker, or its innermost quote mark.
  void drop_marker(const pennet_doc::Block& block);
  // The run of blank lines around `offset`; none when it lies in a block or on a line that is not blank.
  std::optional<Gap> gap_at(Offset offset) const;
  // Line endings to put before and after text typed at `offset` in a gap (each empty or one line ending).
  std::pair<std::string, std::string> gap_padding(Offset offset) const;

  // --- Table routes (state/table_route.cpp) ---

  // Types the text into the caret's table cell; false when the caret is in no cell.
  bool type_in_table(std::string_view text);
  // Enter, Tab/Shift-Tab and Shift-Enter inside a table; false when the caret is in no cell.
  bool enter_in_table();
  bool indent_in_table(bool outdent);
  bool line_break_in_table();

  // --- Table editing and outside changes (state/table_edit.cpp) ---

  // The caret's cell; none unless head and anchor both lie in a table block and the head in a cell.
  std::optional<TableCursor> table_cursor() const;
  // Puts the caret into that cell of the caret's table (the last cell when the column is beyond the row).
  void cell_offset(std::uint64_t row, std::uint64_t column);
  // Applies the edits to one table block, re-lays it when it was aligned, and writes back the difference
  // as one edit with the caret at `caret` (moved along with the re-laying).
  void edit_table(std::uint64_t block, std::vector<Edit> edits, Offset caret, EditKind kind);
  // Empties the part of every cell's text between lo and hi; blanks, pipes and the delimiter row stay.
  void clear_cells(std::uint64_t block, const std::vector<pennet_doc::TableLine>& lines, Offset lo, Offset hi);
  // Backspace or Delete inside a cell; false when the caret is in no cell.
  bool delete_in_table(bool by_word, bool forward);
  // Inserts an empty row after `row` and puts the caret into its first cell.
  void insert_table_row(std::uint64_t block, const pennet_doc::table::Table& table, std::uint64_t row);
  // The + Row and + Column buttons: an empty row or column at the end; false when the caret is in no cell.
  bool add_table_row();
  bool add_table_column();
  // Applies an outside change (ranges in the current text, sorted, not overlapping) as one undo step of
  // its own and carries the selection through it.
  void apply_external(std::vector<Edit> edits);

  // --- Deletion, inline wrapping and formatting (state/delete.cpp, state/format_commands.cpp) ---

  // Delete and Backspace, by grapheme or by word: delete the selection, join blocks, drop markers and quote
  // marks, and keep the blank lines between blocks tidy. A table cell takes the key first.
  void delete_forward(bool by_word);
  void backspace(bool by_word);
  // Bold ("**") and Italic ("*"), or any other marker: wraps the selection in the marker, or unwraps it when
  // the marker already stands on both sides. An empty selection gets the marker twice around the caret.
  void toggle_wrap(std::string_view marker);

  // Restyles the lines of the selected blocks; asking for the style the head's block already has switches
  // it off. The code block style wraps the lines in a fence, or removes the fences of the head's code block.
  void set_block_style(format::BlockStyle style, std::uint8_t level);
  // The style of the block holding the head (plain text when the head is in no block).
  format::StyleLevel block_style() const;
  // The inline style of the selection's start, or of the character before the caret.
  pennet_doc::Style inline_style() const;
  // Places a block template (a slash command's text) at the caret as a block of its own; `caret` is the
  // caret's offset inside the template.
  void insert_block(std::string_view block_template, std::uint64_t caret);
  // Wraps the selection in "[...]()" with the caret between the parentheses, or inserts "[]()".
  void link();
  // Every line of every block the selection touches, as (line start, line end) ranges.
  std::vector<pennet_doc::Range> selected_blocks() const;
  // Applies the edits as one command step and maps anchor and head through them.
  void apply_mapped(std::vector<Edit> edits);

  // --- State, in this order ---

  std::optional<pennet_doc::Range> marked;  // the IME composition range; cleared by every apply
  std::optional<Selection> press;           // the selection when the current mouse press began
  std::string text;
  std::vector<pennet_doc::Block> blocks;
  std::vector<Txn> undo_stack;  // oldest first
  std::vector<Txn> redo_stack;  // the most recently undone last
  std::vector<Blank> blanks;
  base::Nanos last_parse = 0;   // how long the last reparse took
  std::optional<base::Instant> changed_at;  // when the last change began
  std::string line_ending;      // "\r\n" or "\n", fixed at creation
  Offset anchor = 0;
  Offset head = 0;              // the caret
  std::uint64_t revision = 0;   // +1 at every reparse
  bool needs_full_parse = false;

 private:
  const base::Clock* clock_;
};

// The last Blank whose start <= p, and whether p lies within it.
InBlank in_blank(const std::vector<Blank>& blanks, Offset p);
// The text with its line breaks in `line_ending` ("\r\n" or "\n"); lone carriage returns stay.
std::string with_line_ending(std::string_view line_ending, std::string_view text);
// The blank rows of a text and its blocks, in text order.
std::vector<Blank> blank_rows(std::string_view text, const std::vector<pennet_doc::Block>& blocks);
// Whether the text holds a character with the Unicode White_Space property.
bool has_white_space(std::string_view text);
// Where the caret goes in a table cell: after its text, or for a cell without text one blank after the
// opening pipe when the cell has room for it, else at its start.
Offset cell_caret(const pennet_doc::TableCell& cell);
// Whether the line starting at `line_start` is empty after trimming Unicode white space.
bool line_is_blank(std::string_view text, Offset line_start);

// The edits that remove the last grapheme or word of a one-line paragraph ending at p and leave exactly one
// blank line above and below its emptied line, with the caret; none when it lacks a blank line on either side.
std::optional<std::pair<std::vector<Edit>, Offset>> lines_before(std::string_view text, Offset line_start, Offset p);
// Whether the text is empty or only Unicode White_Space (state/rows.cpp).
bool all_white_space(std::string_view text);
// One caret step from d in a plain text, by grapheme or by word as Document::step moves through a block's
// display text (state/step.cpp).
Offset step_in_text(std::string_view text, Offset d, bool forward, bool by_word);

}  // namespace pennet_editor::state
