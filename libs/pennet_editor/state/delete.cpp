// Delete and Backspace (by grapheme or word) and the inline wrapping of Bold and Italic. Each command is one
// Document::apply of kind command, so it is an undo step of its own.
//
// Lines that hold text but belong to no block (link reference definitions) are edited like the text of a
// block: a deletion that leaves a block or a blank line stops at them instead of sweeping them away.
#include <algorithm>

#include "pennet_editor/state.h"

namespace pennet_editor::state {
namespace {

using pennet_doc::Block;
using pennet_doc::BlockKind;
using pennet_doc::Marker;

// Whether the line starting at `line_start` holds text but belongs to no block (a link reference definition).
bool is_loose_line(std::string_view text, const pennet_doc::BlockList& blocks, Offset line_start) {
  if (line_start > text.size() || line_is_blank(text, line_start)) return false;
  const Offset le = format::line_end(text, line_start);
  const auto touching =
      std::partition_point(blocks.begin(), blocks.end(), [&](const Block& b) { return b.end < line_start; });
  return touching == blocks.end() || touching->line_start > le;
}

// One caret step inside the text of the line [ls, le), which no block covers: it stays within the line.
Offset step_in_line(std::string_view text, Offset ls, Offset le, Offset p, Direction direction, Unit unit) {
  return ls + step_in_text(text.substr(ls, le - ls), p - ls, direction, unit);
}

// Where a forward deletion that leaves the text at p stops: the content start of the first block that
// starts after p, or the start of a loose line before it. None when neither exists.
std::optional<Offset> next_stop(const Document& doc, Offset p) {
  const auto next = std::partition_point(doc.blocks().begin(), doc.blocks().end(),
                                         [&](const Block& b) { return b.content_start <= p; });
  const Offset limit = next == doc.blocks().end() ? doc.text().size() + 1 : next->line_start;
  for (auto lf = doc.text().find('\n', p); lf != std::string::npos && lf + 1 < limit;
       lf = doc.text().find('\n', lf + 1)) {
    if (!line_is_blank(doc.text(), lf + 1)) return lf + 1;
  }
  if (next == doc.blocks().end()) return std::nullopt;
  return next->content_start;
}

// Where a backward deletion that leaves the text at p stops: the end of the last block that ends before p,
// or the end of a loose line after it. None when neither exists.
std::optional<Offset> previous_stop(const Document& doc, Offset p) {
  const auto after =
      std::partition_point(doc.blocks().begin(), doc.blocks().end(), [&](const Block& b) { return b.end < p; });
  const Block* previous = after == doc.blocks().begin() ? nullptr : &*(after - 1);
  for (Offset ls = pennet_doc::block::line_start(doc.text(), p); ls > 0;) {
    const Offset up = pennet_doc::block::line_start(doc.text(), ls - 1);
    if (previous && up <= previous->end) break;
    if (!line_is_blank(doc.text(), up)) return format::line_end(doc.text(), up);
    ls = up;
  }
  if (!previous) return std::nullopt;
  return previous->end;
}

void delete_range(Document& doc, Offset from, Offset to, Offset caret) {
  if (from >= to) return;
  doc.apply({Edit{from, to, ""}}, EditKind::Command, caret);
}

// Deletes a non-empty selection, caret at its start; false when nothing is selected.
bool delete_selection(Document& doc) {
  if (doc.anchor() == doc.head()) return false;
  const Offset lo = std::min(doc.anchor(), doc.head());
  delete_range(doc, lo, std::max(doc.anchor(), doc.head()), lo);
  return true;
}

// A one-line paragraph about to lose its last grapheme or word.
bool empties_paragraph(std::string_view text, const Block& b, Offset p, Offset h) {
  return b.kind == BlockKind::Paragraph && b.marker.tag == Marker::Tag::None && b.quote_depth == 0 &&
         b.list_depth == 0 && p == b.end && h == b.content_start &&
         text.substr(b.line_start, p - b.line_start).find('\n') == std::string_view::npos;
}

// The starts of up to two consecutive blank lines right above the line at `ls`, nearest first.
std::vector<Offset> blank_lines_above(std::string_view text, Offset ls) {
  std::vector<Offset> found;
  while (ls > 0 && found.size() < 2) {
    const Offset up = pennet_doc::block::line_start(text, ls - 1);
    if (!line_is_blank(text, up)) break;
    found.push_back(up);
    ls = up;
  }
  return found;
}

}  // namespace

std::optional<std::pair<std::vector<Edit>, Offset>> lines_before(std::string_view text, Offset line_start, Offset p) {
  const std::vector<Offset> above = blank_lines_above(text, line_start);
  std::vector<Offset> below;
  for (auto lf = text.find('\n', p); lf != std::string_view::npos && below.size() < 2; lf = text.find('\n', lf + 1)) {
    if (!line_is_blank(text, lf + 1)) break;
    below.push_back(lf + 1);
  }
  if (above.empty() || below.empty()) return std::nullopt;

  std::vector<Edit> ranges{Edit{line_start, p, ""}};
  Offset caret = line_start;
  if (above.size() == 2) {
    ranges.push_back(Edit{above.front(), line_start, ""});
    caret = above.front();
  }
  if (below.size() == 2) ranges.push_back(Edit{p, below.front(), ""});
  std::sort(ranges.begin(), ranges.end(), [](const Edit& a, const Edit& b) { return a.start < b.start; });
  std::vector<Edit> merged;
  for (auto& r : ranges) {
    if (!merged.empty() && r.start <= merged.back().end) {
      merged.back().end = std::max(merged.back().end, r.end);
    } else {
      merged.push_back(std::move(r));
    }
  }
  return std::make_pair(std::move(merged), caret);
}

void Document::delete_forward(Unit unit) {
  if (delete_in_table(unit, Direction::Forward)) return;
  if (delete_selection(*this)) return;
  const Offset p = head_;
  if (const auto b = block_at(p)) {
    const Block& block = blocks_[*b];
    const Offset to = p < block.end ? step(p, Direction::Forward, unit) : next_stop(*this, p).value_or(p);
    delete_range(*this, p, to, p);
    return;
  }
  const Offset ls = pennet_doc::block::line_start(text(), p);
  if (is_loose_line(text(), blocks_, ls)) {
    const Offset le = format::line_end(text(), ls);
    const Offset to =
        p < le ? step_in_line(text(), ls, le, p, Direction::Forward, unit) : next_stop(*this, p).value_or(p);
    delete_range(*this, p, to, p);
    return;
  }
  if (const auto to = next_stop(*this, p)) delete_range(*this, p, *to, p);
}

void Document::backspace(Unit unit) {
  if (delete_in_table(unit, Direction::Backward)) return;
  if (delete_selection(*this)) return;
  const Offset p = head_;
  if (const auto b = block_at(p)) {
    const Block block = blocks_[*b];
    if (p > block.content_start) {
      const Offset h = step(p, Direction::Backward, unit);
      if (empties_paragraph(text_through_line(p), block, p, h)) {
        if (auto emptied = lines_before(text(), block.line_start, p)) {
          apply(std::move(emptied->first), EditKind::Command, emptied->second);
          return;
        }
      }
      if (h < p) delete_range(*this, h, p, h);
      return;
    }
    if (block.marker.tag != Marker::Tag::None && block.line_start < p) {
      drop_marker(block);
      return;
    }
    if (block.quote_depth > 0) {
      drop_marker(block);
      return;
    }
    if (*b == 0) return;
    if (const auto from = previous_stop(*this, p)) delete_range(*this, *from, p, *from);
    return;
  }
  const Offset ls = pennet_doc::block::line_start(text(), p);
  if (is_loose_line(text(), blocks_, ls) && p > ls) {
    const Offset from = step_in_line(text(), ls, format::line_end(text(), ls), p, Direction::Backward, unit);
    delete_range(*this, from, p, from);
    return;
  }
  if (const auto gap = gap_at(p); gap && gap->lines.size() >= 3 && gap->index >= 1) {
    const Offset from = gap->lines[gap->index - 1];
    delete_range(*this, from, gap->lines[gap->index], from);
    return;
  }
  if (const auto from = previous_stop(*this, p)) delete_range(*this, *from, p, *from);
}

}  // namespace pennet_editor::state
