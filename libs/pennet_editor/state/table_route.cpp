// Enter, Tab, Shift-Tab and Shift-Enter inside a table: moving between cells, adding a row after the last
// cell, and leaving the table for a new line below it.
#include "base/utf8.h"
#include "pennet_editor/state.h"

namespace pennet_editor::state {

// A cell index beyond the row gives its end.
void Document::move_to_cell(const pennet_doc::TableLine& line, std::uint64_t cell) {
  const Offset target = cell < line.cells.size() ? cell_caret(line.cells[cell]) : line.end;
  anchor_ = head_ = base::utf8::floor_boundary(text(), target);
  marked_.reset();
}

bool Document::enter_in_table() {
  // Moving within the caret's row reads that row alone.
  const auto here = caret_cell();
  if (!here) return false;
  if (here->cell + 1 < here->line.cells.size()) {
    move_to_cell(here->line, here->cell + 1);
  } else {
    const auto cursor = table_cursor();
    // A new row goes under the header's delimiter row, else under the caret's row.
    insert_table_row(cursor->block, cursor->table, cursor->row == 0 ? 1 : cursor->row);
  }
  return true;
}

bool Document::indent_in_table(bool outdent) {
  const auto here = caret_cell();
  if (!here) return false;
  if (!outdent && here->cell + 1 < here->line.cells.size()) {
    move_to_cell(here->line, here->cell + 1);
    return true;
  }
  if (outdent && here->cell > 0) {
    move_to_cell(here->line, here->cell - 1);
    return true;
  }
  // Leaving the row reads the rows around it.
  const auto cursor = table_cursor();
  const auto& lines = cursor->table.lines;
  const std::uint64_t row = cursor->row;
  if (!outdent) {
    const std::uint64_t next_row = row == 0 ? 2 : row + 1;  // the delimiter row takes no caret
    if (next_row < lines.size()) {
      move_to_cell(lines[next_row], 0);
    } else {
      insert_table_row(cursor->block, cursor->table, lines.size() - 1);
    }
    return true;
  }
  if (row >= 2) {
    const std::uint64_t header_cells = lines[0].cells.size();
    move_to_cell(lines[row == 2 ? 0 : row - 1], header_cells == 0 ? 0 : header_cells - 1);
  }
  return true;
}

bool Document::line_break_in_table() {
  const auto here = caret_cell();
  if (!here) return false;
  const Offset end = blocks_[here->block].end;
  const std::string breaks = line_ending_ + line_ending_;
  splice(end, end, breaks, end + breaks.size());
  return true;
}

}  // namespace pennet_editor::state
