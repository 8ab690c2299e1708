// Editing inside pipe tables.
//
// Every table operation parses the table block afresh, applies its edits to a copy of the block's text,
// re-lays the copy when the table was aligned before, and writes the difference back as one edit, so an
// aligned table stays aligned while it is typed into and a hand-written one keeps its shape.

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/unicode.h"
#include "base/utf8.h"
#include "pennet_doc/table.h"
#include "pennet_editor/state.h"

namespace pennet_editor::state {

namespace {

using pennet_doc::BlockKind;
using pennet_doc::TableCell;
using pennet_doc::TableLine;
using pennet_doc::table::Table;

Table parse_block(std::string_view text, const pennet_doc::Block& block) {
  return Table::parse_range(text, block.line_start, block.end, block.content_start - block.line_start);
}

// The line that holds `p` (start at or before it, end at or after it).
std::optional<std::size_t> line_of(const Table& table, std::uint64_t p) {
  for (std::size_t i = 0; i < table.lines.size(); ++i) {
    if (table.lines[i].start <= p && table.lines[i].end >= p) return i;
  }
  return std::nullopt;
}

// The cell of a line that holds `p`: the first one ending at or after it, else the last one.
std::size_t cell_of(const TableLine& line, std::uint64_t p) {
  for (std::size_t i = 0; i < line.cells.size(); ++i) {
    if (line.cells[i].end >= p) return i;
  }
  return line.cells.size() - 1;
}

// (row, cell) of a position, or none on the delimiter row, on no line or on a line without cells.
std::optional<std::pair<std::size_t, std::size_t>> cell_position(const Table& table, std::uint64_t p) {
  const auto row = line_of(table, p);
  if (!row || *row == 1 || table.lines[*row].cells.empty()) return std::nullopt;
  return std::pair{*row, cell_of(table.lines[*row], p)};
}

// Whether `p` lies on the line and in its cell `cell`, as cell_position would find it in the whole table.
bool in_cell(const TableLine& line, std::size_t cell, std::uint64_t p) {
  return line.start <= p && p <= line.end && cell_of(line, p) == cell;
}

bool text_empty(const TableCell& cell) { return cell.text_start >= cell.text_end; }

// Where typing lands in a cell without text: one blank after the opening pipe when there is room.
Offset empty_cell_caret(const TableCell& cell) { return cell.end - cell.start >= 2 ? cell.start + 1 : cell.start; }

// Typed text as it may stand in a cell: pipes escaped, line breaks written as "<br>".
std::string escape_cell_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;  // "\r\n" is one break
    if (c == '|') {
      out += "\\|";
    } else if (c == '\n') {
      out += "<br>";
    } else {
      out += c;
    }
  }
  return out;
}

// The text start of the first cell on a line after the caret's, skipping the delimiter row; none when the
// caret is in no table block or no such line follows.
std::optional<Offset> next_cell_start(const Document& doc) {
  const auto b = doc.block_at(doc.head());
  if (!b || doc.blocks()[*b].kind != BlockKind::Table) return std::nullopt;
  const Table table = parse_block(doc.text(), doc.blocks()[*b]);
  for (std::size_t i = 0; i < table.lines.size(); ++i) {
    const TableLine& line = table.lines[i];
    if (i != 1 && line.start > doc.head() && !line.cells.empty()) return line.cells.front().text_start;
  }
  return std::nullopt;
}

// Whether the table is in realigned form once the blanks just typed before the caret are counted as part
// of its cell, as re-laying keeps them. Right after a blank is typed into an aligned table its cell holds
// that blank, and the table must still count as aligned, or the next letter would not re-lay it.
bool aligned_around_caret(const Table& table, std::string_view text, Offset caret) {
  if (table.prefixed || table.lines.size() < 2 || !Table::widths_could_match(table, text)) return false;
  const auto place = cell_position(table, caret);
  if (!place) return false;
  const auto laid = Table::realign(table, text, pennet_doc::table::KeepPoint{place->first, place->second, caret});
  const std::uint64_t start = table.lines.front().start;
  return laid && laid->text == text.substr(start, table.lines.back().end - start);
}

}  // namespace

Offset cell_caret(const TableCell& cell) { return text_empty(cell) ? empty_cell_caret(cell) : cell.text_end; }

std::optional<TableCursor> Document::table_cursor() const {
  const auto b = block_at(head_);
  if (!b) return std::nullopt;
  const pennet_doc::Block& block = blocks_[*b];
  if (block.kind != BlockKind::Table || anchor_ < block.content_start || anchor_ > block.end) return std::nullopt;
  Table table = parse_block(text(), block);
  const auto place = cell_position(table, head_);
  if (!place) return std::nullopt;
  return TableCursor{std::move(table), *b, place->first, place->second};
}

std::optional<CaretCell> Document::caret_cell() const {
  const auto b = block_at(head_);
  if (!b) return std::nullopt;
  const pennet_doc::Block& block = blocks_[*b];
  if (block.kind != BlockKind::Table || anchor_ < block.content_start || anchor_ > block.end) return std::nullopt;
  auto at = pennet_doc::table::line_at(text_through_line(head_), block.line_start, block.end,
                                       block.content_start - block.line_start, head_);
  if (!at || at->index == 1 || at->line.cells.empty()) return std::nullopt;
  const std::uint64_t cell = cell_of(at->line, head_);
  return CaretCell{*b, std::move(at->line), at->index, cell};
}

void Document::cell_offset(std::uint64_t row, std::uint64_t column) {
  const auto b = block_at(head_);
  if (!b) return;
  const Table table = parse_block(text(), blocks_[*b]);
  if (row >= table.lines.size()) return;
  const TableLine& line = table.lines[row];
  std::uint64_t target = line.end;
  if (!line.cells.empty()) {
    const TableCell& cell = line.cells[std::min<std::uint64_t>(column, line.cells.size() - 1)];
    target = cell_caret(cell);
  }
  anchor_ = head_ = target;
  history_.amend_selection({target, target});
}

template <typename At>
void Document::write_difference(Offset line_start, std::string_view old_text, std::uint64_t new_size, const At& at,
                                std::uint64_t same_head, std::uint64_t same_tail, Offset caret, EditKind kind) {
  const std::uint64_t shorter = std::min<std::uint64_t>(old_text.size(), new_size);
  std::uint64_t prefix = std::min(same_head, shorter);
  while (prefix < shorter && old_text[prefix] == at(prefix)) ++prefix;
  if (prefix == shorter && old_text.size() == new_size) {
    anchor_ = head_ = base::utf8::floor_boundary(text_through_line(caret), caret);
    marked_.reset();
    return;
  }
  prefix = base::utf8::floor_boundary(old_text, prefix);
  std::uint64_t suffix = std::min(same_tail, shorter - prefix);
  while (suffix < shorter - prefix && old_text[old_text.size() - 1 - suffix] == at(new_size - 1 - suffix)) ++suffix;
  suffix = old_text.size() - base::utf8::ceil_boundary(old_text, old_text.size() - suffix);
  std::string with;
  with.reserve(new_size - suffix - prefix);
  for (std::uint64_t i = prefix; i < new_size - suffix; ++i) with += at(i);
  const Offset end = line_start + old_text.size();
  apply({Edit{line_start + prefix, end - suffix, std::move(with)}}, kind, caret);
}

void Document::edit_table(std::uint64_t block_index, std::vector<Edit> edits, std::uint64_t caret, EditKind kind) {
  const pennet_doc::Block& block = blocks_[block_index];
  const std::uint64_t line_start = block.line_start;
  const std::uint64_t end = block.end;
  // Most tables are ruled out by the widths of their first lines, without reading them all.
  bool was_aligned = false;
  if (block.content_start == line_start && pennet_doc::table::widths_could_match(text_, line_start, end)) {
    const Table table = parse_block(text(), block);
    was_aligned = Table::aligned(table, text()) || aligned_around_caret(table, text(), head_);
  }

  if (!was_aligned && edits.size() == 1) return write_back(block_index, edits.front(), caret, kind);
  const std::string_view old_text = std::string_view(text()).substr(line_start, end - line_start);
  std::string copy(old_text);
  std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.start > b.start; });
  for (const Edit& e : edits) copy.replace(e.start - line_start, e.end - e.start, e.text);

  std::uint64_t p = caret - line_start;
  if (was_aligned) {
    const Table edited = Table::parse_range(copy, 0, copy.size(), 0);
    const auto row = line_of(edited, p);
    if (row && *row != 1 && !edited.lines[*row].cells.empty()) {
      const std::size_t cell = cell_of(edited.lines[*row], p);
      if (auto laid = Table::realign(edited, copy, pennet_doc::table::KeepPoint{*row, cell, p})) {
        const std::uint64_t old_text_start = edited.lines[*row].cells[cell].text_start;
        p = laid->cell_starts[*row][cell] + (p > old_text_start ? p - old_text_start : 0);
        copy = std::move(laid->text);
      }
    }
  }

  write_difference(
      line_start, old_text, copy.size(), [&](std::uint64_t i) { return copy[i]; }, 0, 0, line_start + p, kind);
}

void Document::write_back(std::uint64_t block_index, const Edit& edit, Offset caret, EditKind kind) {
  // The block's new text is read from the old one and the edit, never made, and only through the edited
  // line as long as the two differ before it ends: the lines after it are the same in both, so the
  // difference found there is the block's. One keystroke in a long table then copies and compares about its
  // line, not the table, and leaves the note's bytes where the last edit left them.
  const std::uint64_t line_start = blocks_[block_index].line_start;
  const std::uint64_t end = blocks_[block_index].end;
  const std::uint64_t s = edit.start - line_start;
  const std::uint64_t removed = edit.end - edit.start;
  const std::string_view inserted = edit.text;
  const auto reader = [&](std::string_view old_text) {
    return [old_text, s, removed, inserted](std::uint64_t i) {
      if (i < s) return old_text[i];
      if (i < s + inserted.size()) return inserted[i - s];
      return old_text[i - inserted.size() + removed];
    };
  };
  const std::string_view through = text_through_line(edit.end);
  std::string_view old_text = through.substr(line_start, std::min<std::uint64_t>(end, through.size()) - line_start);
  const std::uint64_t new_size = old_text.size() - removed + inserted.size();
  bool enough = new_size == old_text.size();  // then equal bytes through the line mean equal blocks
  const auto probe = reader(old_text);
  for (std::uint64_t i = s, shorter = std::min<std::uint64_t>(old_text.size(), new_size); !enough && i < shorter; ++i)
    enough = old_text[i] != probe(i);
  if (!enough) old_text = std::string_view(text()).substr(line_start, end - line_start);
  const auto at = reader(old_text);
  write_difference(line_start, old_text, old_text.size() - removed + inserted.size(), at, s,
                   old_text.size() - (s + removed), caret, kind);
}

bool Document::type_in_table(std::string_view typed) {
  // The caret's line alone tells whether the selection lies in one cell, as it does for nearly every key.
  const auto here = caret_cell();
  if (!here) return false;
  const std::string escaped = escape_cell_text(typed);
  const std::uint64_t lo = std::min(anchor_, head_);
  const std::uint64_t hi = std::max(anchor_, head_);
  if (in_cell(here->line, here->cell, lo) && in_cell(here->line, here->cell, hi)) {
    const TableCell& cell = here->line.cells[here->cell];
    std::uint64_t start = 0;
    std::uint64_t stop = 0;
    if (lo < hi || !text_empty(cell)) {
      start = std::clamp(lo, cell.start, cell.end);
      stop = std::clamp(hi, start, cell.end);
    } else {
      start = stop = empty_cell_caret(cell);
    }
    const EditKind kind = has_white_space(escaped) ? EditKind::Table : EditKind::TableWord;
    edit_table(here->block, {Edit{start, stop, escaped}}, start + escaped.size(), kind);
    return true;
  }

  const auto cursor = table_cursor();
  clear_cells(cursor->block, cursor->table.lines, lo, hi);
  if (escaped.empty()) return true;
  // Clearing leaves the caret where the first cleared part began, or at the selection's low end when
  // nothing needed clearing; that end may lie on the delimiter row, where no cell takes text. The typed
  // text must land all the same: in the next cell along, else as ordinary text at the caret.
  if (!table_cursor()) {
    if (const auto next = next_cell_start(*this)) anchor_ = head_ = *next;
  }
  if (!type_in_table(typed)) insert(typed);
  return true;
}

void Document::clear_cells(std::uint64_t block_index, const std::vector<TableLine>& lines, std::uint64_t lo,
                           std::uint64_t hi) {
  std::vector<Edit> edits;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i == 1) continue;
    for (const TableCell& cell : lines[i].cells) {
      const std::uint64_t from = std::max(lo, cell.text_start);
      const std::uint64_t to = std::min(hi, cell.text_end);
      if (from < to) edits.push_back(Edit{from, to, {}});
    }
  }
  if (edits.empty()) {
    anchor_ = head_ = base::utf8::floor_boundary(text(), lo);
    marked_.reset();
    return;
  }
  const std::uint64_t caret = edits.front().start;
  edit_table(block_index, std::move(edits), caret, EditKind::Table);
}

bool Document::delete_in_table(Unit unit, Direction direction) {
  const auto here = caret_cell();
  if (!here) return false;
  if (anchor_ != head_) {
    const auto cursor = table_cursor();
    clear_cells(cursor->block, cursor->table.lines, std::min(anchor_, head_), std::max(anchor_, head_));
    return true;
  }
  const TableLine& row = here->line;
  const TableCell& cell = row.cells[here->cell];
  const std::uint64_t s = cell.text_start;
  const std::uint64_t e = cell.text_end;

  if (direction == Direction::Forward) {
    if (head_ < e) {
      // A caret in front of the row's first cell (in its container prefix or before its leading pipe)
      // deletes from the cell's start: the prefix and the pipe are no part of the cell.
      const std::uint64_t from = std::max(head_, cell.start);
      const std::uint64_t to = std::clamp(step(head_, Direction::Forward, unit), from, e);
      edit_table(here->block, {Edit{from, to, {}}}, head_, EditKind::Table);
    }
    return true;
  }

  const bool row_empty = std::all_of(row.cells.begin(), row.cells.end(), text_empty);
  if (here->row >= 2 && row_empty) {
    // Removing the row reads the rows around it.
    const auto cursor = table_cursor();
    const std::vector<TableLine>& lines = cursor->table.lines;
    const std::uint64_t back_to = cursor->row - 1 == 1 ? 0 : cursor->row - 1;
    const std::size_t header_cells = lines[0].cells.size();
    const std::uint64_t column = header_cells == 0 ? 0 : header_cells - 1;
    const TableLine& previous = lines[cursor->row - 1];
    const TableLine& target_row = lines[back_to];
    const std::uint64_t caret = column < target_row.cells.size() ? target_row.cells[column].text_end : previous.end;
    edit_table(cursor->block, {Edit{previous.end, row.end, {}}}, caret, EditKind::Table);
    cell_offset(back_to, column);
  } else if (head_ > e) {
    const std::uint64_t from = base::utf8::prev_boundary(text_through_line(head_), head_);
    edit_table(here->block, {Edit{from, head_, {}}}, from, EditKind::Table);
  } else if (head_ > s) {
    const std::uint64_t from = std::clamp(step(head_, Direction::Backward, unit), s, head_);
    edit_table(here->block, {Edit{from, head_, {}}}, from, EditKind::Table);
  }
  return true;
}

void Document::insert_table_row(std::uint64_t block_index, const Table& table, std::uint64_t row) {
  const TableLine& line = table.lines[row];
  const std::string_view prefix = std::string_view(text()).substr(line.start, line.content_start - line.start);
  std::string added = table.line_ending;
  added += prefix;
  added += Table::empty_row(table);
  const std::uint64_t caret = line.end + table.line_ending.size() + prefix.size() + 1;
  edit_table(block_index, {Edit{line.end, line.end, std::move(added)}}, caret, EditKind::Table);
  cell_offset(row + 1, 0);
}

bool Document::add_table_row() {
  const auto cursor = table_cursor();
  if (!cursor) return false;
  insert_table_row(cursor->block, cursor->table, cursor->table.lines.size() - 1);
  return true;
}

bool Document::add_table_column() {
  const auto cursor = table_cursor();
  if (!cursor) return false;
  const std::vector<TableLine>& lines = cursor->table.lines;
  std::vector<Edit> edits;
  std::uint64_t inserted_before = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const TableLine& line = lines[i];
    std::string added;
    if (i == 1) {
      added = line.trailing_pipe ? " --- |" : " | ---";
    } else {
      // A row whose last cell is not closed by a pipe gets a pipe to close it and a new closed empty cell;
      // two blanks and a pipe alone would only widen its last cell.
      added = line.trailing_pipe ? "  |" : " |  |";
    }
    if (i < cursor->row) inserted_before += added.size();
    edits.push_back(Edit{line.end, line.end, std::move(added)});
  }
  const std::uint64_t caret = lines[cursor->row].end + inserted_before + 1;
  const std::size_t header_cells = lines[0].cells.size();
  edit_table(cursor->block, std::move(edits), caret, EditKind::Table);
  cell_offset(cursor->row, header_cells);
  return true;
}

}  // namespace pennet_editor::state
