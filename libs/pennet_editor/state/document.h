#pragma once
// The editable note behind an editor window (see pennet_editor/state.h for the whole module).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "pennet_doc/block.h"
#include "pennet_doc/note_text.h"
#include "pennet_doc/table.h"
#include "pennet_editor/state/format.h"
#include "pennet_editor/state/history.h"
#include "pennet_editor/state/rows.h"
#include "pennet_editor/state/selection.h"

namespace pennet_editor::state {

// The caret's place in a pipe table: the table block parsed from the current text, its index among the
// blocks, the caret's line in the table (never 1, the delimiter row) and the caret's cell in that line.
struct TableCursor {
  pennet_doc::table::Table table;
  std::uint64_t block = 0;
  std::uint64_t row = 0;
  std::uint64_t cell = 0;
};

// The caret's cell found from the caret's line alone: the table block's index, the line (as
// pennet_doc::table::line_at reads it), the line's index when it is the header (0), else 2, and the cell.
struct CaretCell {
  std::uint64_t block = 0;
  pennet_doc::TableLine line;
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
  // The number of rows: blocks, blank rows and the caret row.
  std::uint64_t row_count() const { return blocks_.size() + blanks_.size() + (has_caret_row() ? 1 : 0); }
  // Index of the block holding p (content start <= p <= end), if any.
  std::optional<std::uint64_t> block_at(Offset p) const;

  // --- Caret stepping ---

  // The next caret position from `offset`, forward or backward, by grapheme or by word, over what the view
  // shows of the block under it. Changes nothing.
  Offset step(Offset offset, Direction direction, Unit unit) const;

  // --- Enter, line breaks and indentation ---

  void enter();
  void line_break();
  void indent(bool outdent);
  // Removes the block's marker, or its innermost quote mark.
  void drop_marker(const pennet_doc::Block& block);
  // The run of blank lines around `offset`; none when it lies in a block or on a line that is not blank.
  std::optional<Gap> gap_at(Offset offset) const;
  // Line endings to put before and after text typed at `offset` in a gap (each empty or one line ending).
  // None on a list item's continuation line.
  std::pair<std::string, std::string> gap_padding(Offset offset) const;
  // Whether the blank line starting at `line`, with the caret at `offset` on it, continues the list item
  // on the line above: the caret is at or past the item's content column.
  bool continues_item(Offset line, Offset offset) const;
  // The code block of a fence not closed yet at the end of the note, when `offset` lies after the block's
  // last line that is not blank: such lines belong to the code block all the same.
  std::optional<std::uint64_t> open_fence_at(Offset offset) const;

  // --- Table routes (state/table_route.cpp) ---

  // Types the text into the caret's table cell; false when the caret is in no cell.
  bool type_in_table(std::string_view text);
  // Enter, Tab/Shift-Tab and Shift-Enter inside a table; false when the caret is in no cell.
  bool enter_in_table();
  bool indent_in_table(bool outdent);
  bool line_break_in_table();

  // --- Table editing (state/table_edit.cpp) ---

  // The caret's cell; none unless head and anchor both lie in a table block and the head in a cell.
  std::optional<TableCursor> table_cursor() const;
  // What table_cursor finds, read from the caret's line without the rest of the table: none exactly when
  // table_cursor gives none.
  std::optional<CaretCell> caret_cell() const;
  // Puts the caret into that cell of the caret's table (the last cell when the column is beyond the row).
  void cell_offset(std::uint64_t row, std::uint64_t column);
  // Applies the edits to one table block, re-lays it when it was aligned, and writes back the difference
  // as one edit with the caret at `caret` (moved along with the re-laying).
  void edit_table(std::uint64_t block, std::vector<Edit> edits, Offset caret, EditKind kind);
  // edit_table for one edit to a table that is not re-laid.
  void write_back(std::uint64_t block, const Edit& edit, Offset caret, EditKind kind);
  // Writes back the difference between `old_text`, a table block's text from `line_start`, and its new
  // text of `new_size` bytes that `at(i)` reads, as one edit cut at whole characters on both sides, caret
  // at `caret`; with none, only the caret moves. Their first `same_head` and last `same_tail` bytes are
  // known to be equal.
  template <typename At>
  void write_difference(Offset line_start, std::string_view old_text, std::uint64_t new_size, const At& at,
                        std::uint64_t same_head, std::uint64_t same_tail, Offset caret, EditKind kind);
  // Empties the part of every cell's text between lo and hi; blanks, pipes and the delimiter row stay.
  void clear_cells(std::uint64_t block, const std::vector<pennet_doc::TableLine>& lines, Offset lo, Offset hi);
  // Backspace or Delete inside a cell; false when the caret is in no cell.
  bool delete_in_table(Unit unit, Direction direction);
  // Inserts an empty row after `row` and puts the caret into its first cell.
  void insert_table_row(std::uint64_t block, const pennet_doc::table::Table& table, std::uint64_t row);
  // The + Row and + Column buttons: an empty row or column at the end; false when the caret is in no cell.
  bool add_table_row();
  bool add_table_column();

  // --- Outside changes (state/apply_external.cpp) ---

  // Applies an outside change (ranges in the current text, sorted, not overlapping) as one undo step of
  // its own and carries the selection through it.
  void apply_external(std::vector<Edit> edits);

  // --- Deletion, inline wrapping and formatting (state/delete.cpp, state/toggle_wrap.cpp,
  //     state/format_commands.cpp) ---

  // Delete and Backspace, by grapheme or by word: delete the selection, join blocks, drop markers and quote
  // marks, and keep the blank lines between blocks tidy. A table cell takes the key first.
  void delete_forward(Unit unit);
  void backspace(Unit unit);
  // Bold ("**") and Italic ("*"), or any other marker: wraps the selection in the marker, or unwraps it when
  // the marker already stands on both sides. An empty selection gets the marker twice around the caret,
  // except right before the closing marker of a pair (the pair just inserted, or a span of that marker
  // ending at the caret): the caret then steps past it and nothing is edited.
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

  // --- What it holds ---

  // The whole text, contiguous. Cheap unless an edit left a gap in it (see pennet_doc::NoteText): then the
  // bytes after the gap are moved once. The reference shows the text until the next edit. Reads of the
  // text, like those of the blocks, may move bytes about: UI thread only.
  const std::string& text() const { return text_.str(); }
  // The first bytes of the text through the end of the line holding `p` (its line ending included; the
  // whole text when that line is the last): enough for reading a block or a line that ends by p, and cheap
  // near the last edit, where the next frame reads. Valid until the next edit.
  std::string_view text_through_line(Offset p) const { return pennet_doc::through_line(text_, p); }
  // The text as it is kept, for readers that read only as far as they need (see pennet_doc::NoteText).
  const pennet_doc::NoteText& note_text() const { return text_; }
  // The lowest offset the reparses after `revision` changed: the text before it is as it was then. None
  // changed when `revision` is the current one; 0 when it is older than the document remembers.
  Offset changed_since(std::uint64_t revision) const;
  // Where offset `p` of the text at `revision` stands now: moved by what was inserted or removed before it,
  // after text inserted right at it, and at the end of what replaced it when it was removed. None when
  // `revision` is older than the document remembers.
  std::optional<Offset> map_since(std::uint64_t revision, Offset p) const;
  // Whether the text equals `other`; compares without making the text contiguous.
  bool text_equals(std::string_view other) const { return text_ == other; }
  // `p` clamped to the text and moved back to a character boundary, read without closing the gap.
  Offset clamp(Offset p) const;
  const pennet_doc::BlockList& blocks() const { return blocks_; }
  // The index of the first level-1 heading block, which names the note; none without one. Kept up to date
  // by every reparse from the blocks it replaced, so asking costs nothing.
  std::optional<std::uint64_t> title_block() const { return title_block_; }
  // The blank rows, in text order; with the blocks they make the rows (see row()).
  const std::vector<Blank>& blanks() const { return blanks_; }
  Selection selection() const { return {anchor_, head_}; }
  Offset anchor() const { return anchor_; }
  Offset head() const { return head_; }  // the caret
  // The IME composition range; cleared by every apply.
  const std::optional<pennet_doc::Range>& marked() const { return marked_; }
  // Different for every document made in this process (a copy shares it, and its text): tells a reader that
  // keeps counts by revision that the document it counted was replaced.
  std::uint64_t serial() const { return serial_; }
  // +1 at every reparse: the view compares it with the revision it last drew.
  std::uint64_t revision() const { return revision_; }
  // When the last change began; none before the first.
  const std::optional<base::Instant>& changed_at() const { return changed_at_; }
  // The time of the last change, leaving none: for measuring how long a change takes to reach the screen.
  std::optional<base::Instant> take_changed_at() { return std::exchange(changed_at_, std::nullopt); }
  // How long the last reparse took.
  base::Nanos last_parse() const { return last_parse_; }
  // "\r\n" or "\n", fixed at creation.
  const std::string& line_ending() const { return line_ending_; }
  const History& history() const { return history_; }
  // The selection when the current mouse press began.
  const std::optional<Selection>& press() const { return press_; }
  // How many times row() was asked, for measuring what a frame costs.
  std::uint64_t row_calls() const { return row_calls_; }

  // --- Selection and marks (no edit, no undo step) ---

  // Sets anchor and head, each clamped to the text and moved back to a character boundary.
  void select(Selection selection);
  // Collapses the selection to a caret at `caret` (clamped likewise).
  void place_caret(Offset caret) { select({caret, caret}); }
  void set_marked(std::optional<pennet_doc::Range> range) { marked_ = range; }
  void set_press(std::optional<Selection> selection) { press_ = selection; }
  // The present text is the one on disk: the saved point of the history.
  void mark_saved() { history_.mark_saved(); }

 private:
  // Removes a line's prefix from line start + cut to the content start, caret at the cut; with `separate`,
  // the whole prefix becomes a line ending, so the line stands apart from the one above.
  void drop_prefix(Offset line_start, std::uint64_t cut, Offset content_start, bool separate);
  // Finds title_block_ again after a reparse that replaced blocks [first, old_end) by [first, new_end).
  void find_title_block(const pennet_doc::block::Replaced& replaced);
  // Moves the caret into a cell of a table line (state/table_route.cpp).
  void move_to_cell(const pennet_doc::TableLine& line, std::uint64_t cell);

  std::optional<pennet_doc::Range> marked_;
  std::optional<Selection> press_;
  pennet_doc::NoteText text_;
  pennet_doc::BlockList blocks_;
  History history_;
  std::vector<Blank> blanks_;
  std::optional<std::uint64_t> title_block_;
  // The lowest offset each of the last revisions changed, at index revision % size.
  std::array<Offset, 64> changed_from_{};
  // What each of those revisions replaced, in the order it was applied.
  struct Shift {
    Offset at = 0;
    std::uint64_t removed = 0, inserted = 0;
  };
  std::array<std::vector<Shift>, 64> shifts_{};
  base::Nanos last_parse_ = 0;
  mutable std::uint64_t row_calls_ = 0;
  std::optional<base::Instant> changed_at_;
  std::string line_ending_;
  Offset anchor_ = 0;
  Offset head_ = 0;
  std::uint64_t revision_ = 0;
  std::uint64_t serial_ = 0;
  pennet_doc::Definitions definitions_;
  const base::Clock* clock_;
};

// The text with its line breaks in `line_ending` ("\r\n" or "\n"); lone carriage returns stay.
std::string with_line_ending(std::string_view line_ending, std::string_view text);
// Whether the text holds a character with the Unicode White_Space property.
bool has_white_space(std::string_view text);
// Where the caret goes in a table cell: after its text, or for a cell without text one blank after the
// opening pipe when the cell has room for it, else at its start.
Offset cell_caret(const pennet_doc::TableCell& cell);

// The edits that remove the last grapheme or word of a one-line paragraph ending at p and leave exactly one
// blank line above and below its emptied line, with the caret; none when it lacks a blank line on either side.
std::optional<std::pair<std::vector<Edit>, Offset>> lines_before(std::string_view text, Offset line_start, Offset p);
// One caret step from d in a plain text, by grapheme or by word as Document::step moves through a block's
// display text (state/step.cpp).
Offset step_in_text(std::string_view text, Offset d, Direction direction, Unit unit);

}  // namespace pennet_editor::state
