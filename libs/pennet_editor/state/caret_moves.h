#pragma once
// What the editor's caret and clipboard actions compute from a Document, without a window: the document's
// first and last caret places, the jumps to them and select-all, the arrow keys' collapse-or-step rule,
// the text a copy takes, and the wrapping highlight of a list of rows.

#include <cstdint>
#include <optional>
#include <string_view>

#include "pennet_doc/projection.h"
#include "pennet_editor/state/document.h"
#include "pennet_editor/state/selection.h"

namespace pennet_editor::state {

// Whether a caret motion takes the anchor along (Move) or leaves it where it is (Extend).
enum class Motion : std::uint8_t { Move, Extend };

// Places the caret at p (clamped to the text, moved back to the start of the character it falls in); the
// anchor follows unless extending. Drops the IME marked range. Every caret motion ends here.
void place(Document& doc, Offset p, Motion motion);

// The first caret place of the document: the content start of its first block (after a heading's "# "),
// or 0 without blocks.
Offset doc_start(const Document& doc);
// The last: the end of its last block (without the line break that ends it), or the text's length.
Offset doc_end(const Document& doc);

// DocStart and SelectDocStart (Backward), DocEnd and SelectDocEnd (Forward): the caret to the document's
// first or last place, clamped to the text and on a character boundary; the anchor follows unless
// extending. Drops the IME marked range.
void caret_to_doc_edge(Document& doc, Direction edge, Motion motion);

// SelectAll: the anchor at the document's first place, the caret at its last. The IME marked range stays.
void select_all(Document& doc);

// One arrow-key step. A plain character move (not extending, not by word) with a selection collapses it to
// its start (Backward) or end (Forward); anything else moves the caret by Document::step, clamped and on a
// character boundary, with the anchor following unless extending. Drops the IME marked range.
void step_caret(Document& doc, Direction direction, Unit unit, Motion motion);

// Which segment a display offset maps through where two adjacent segments meet (hidden text lies between
// them in the note): the earlier one, which gives the offset before the hidden text, or the later one.
enum class Join : std::uint8_t { Earlier, Later };
// A display offset of the block's projection as a note offset, through the segment holding it (both ends
// included); one that no segment holds is the block's content start at 0 and its end otherwise.
Offset source_of(const pennet_doc::Projection& projection, const pennet_doc::Block& block, Offset display, Join join);
// The word a double click at display offset d selects: the first piece between Unicode word boundaries
// that holds d (ends included), is not empty and holds a letter or a number; none on blanks or punctuation.
std::optional<pennet_doc::Range> word_piece(std::string_view display, Offset d);

// The selected text, from the smaller to the larger of anchor and caret, line endings as in the note;
// empty when nothing is selected.
std::string_view selected_text(const Document& doc);

// The highlighted row after one step through `count` rows, wrapping at both ends; none without rows.
std::optional<std::uint64_t> wrap_row(std::uint64_t row, std::uint64_t count, Direction direction);

// Quick open shows at most this many rows; its highlight wraps within them.
inline constexpr std::uint64_t kQuickRows = 50;
// QuickUp (Backward) and QuickDown (Forward) with `hits` results: a wrapping step within the rows shown.
std::optional<std::uint64_t> quick_row(std::uint64_t row, std::uint64_t hits, Direction direction);

}  // namespace pennet_editor::state
