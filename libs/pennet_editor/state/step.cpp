// Caret stepping over what the view shows: the block under the caret is projected as the view draws it,
// the step moves through that display text, and the result is mapped back to the note. Hidden markup is
// jumped over, revealed markup is crossed a character at a time, and at a block's visible edge the caret
// goes on to the neighbouring block.
#include <algorithm>
#include <optional>

#include "base/unicode.h"
#include "base/utf8.h"
#include "pennet_doc/display.h"
#include "pennet_editor/state.h"
#include "pennet_editor/state/caret_moves.h"

namespace pennet_editor::state {
namespace {

using pennet_doc::Projection;
using pennet_doc::Segment;

Offset source_end(const Segment& s) { return s.source_start + s.length; }
Offset display_end(const Segment& s) { return s.display_start + s.length; }

// The first segment whose source range (both ends included) holds p.
const Segment* holding(const Projection& proj, Offset p) {
  const auto& segs = proj.segments;
  const auto it = std::partition_point(segs.begin(), segs.end(), [&](const Segment& s) { return source_end(s) < p; });
  return it != segs.end() && it->source_start <= p ? &*it : nullptr;
}

// A note offset as a display position; hidden text sits where the next (forward) or the previous
// (backward) visible run begins or ends.
Offset to_display(const Projection& proj, Offset p, bool forward) {
  const auto& segs = proj.segments;
  if (segs.empty()) return 0;
  const auto it = std::partition_point(segs.begin(), segs.end(), [&](const Segment& s) { return source_end(s) < p; });
  if (it != segs.end() && it->source_start <= p) return it->display_start + (p - it->source_start);
  if (it == segs.begin()) return forward ? it->display_start : 0;
  if (it == segs.end()) return display_end(segs.back());
  return forward ? it->display_start : display_end(*(it - 1));
}

// A word piece is wordy when it holds a letter or a number.
bool wordy(std::string_view piece) {
  for (std::uint64_t i = 0; i < piece.size();) {
    const auto d = base::utf8::decode(piece, i);
    if (base::unicode::is_alphabetic(d.cp) || base::unicode::is_numeric(d.cp)) return true;
    i += std::max<std::uint32_t>(d.length, 1);
  }
  return false;
}

// Forward: past blanks and punctuation, then to the end of the run of wordy pieces.
Offset word_forward(std::string_view display, Offset d) {
  const std::string_view rest = display.substr(d);
  const auto cuts = base::unicode::word_boundaries(rest);
  bool previous_wordy = false;
  for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
    const bool is_wordy = wordy(rest.substr(cuts[i], cuts[i + 1] - cuts[i]));
    if (!is_wordy && previous_wordy) return d + cuts[i];
    previous_wordy = is_wordy;
  }
  return display.size();
}

// Backward: past blanks and punctuation, then to the start of the run of wordy pieces.
Offset word_backward(std::string_view display, Offset d) {
  const std::string_view head = display.substr(0, d);
  const auto cuts = base::unicode::word_boundaries(head);
  bool later_wordy = false;
  for (std::size_t i = cuts.size(); i >= 2; --i) {
    const bool is_wordy = wordy(head.substr(cuts[i - 2], cuts[i - 1] - cuts[i - 2]));
    if (!is_wordy && later_wordy) return cuts[i - 1];
    later_wordy = is_wordy;
  }
  return 0;
}

// Forward steps land before hidden text (so that markup next to the caret gets revealed), but the line
// prefix of a continuation line is never revealed: a caret in front of it would put typed text before the
// quote marks or the item's indentation. Such a landing moves past the prefix, to the same display position.
Offset past_prefix(const pennet_doc::Block& block, Offset r) {
  const auto& pieces = block.pieces;
  auto it = std::partition_point(pieces.begin(), pieces.end(), [&](const auto& p) { return p.start < r; });
  while (it != pieces.end() && it->start == r && it->tag() == pennet_doc::PieceKind::Tag::Prefix) {
    r = it->end;
    ++it;
  }
  return r;
}

}  // namespace

Offset source_of(const Projection& proj, const pennet_doc::Block& block, Offset n, Join join) {
  const auto& segs = proj.segments;
  if (join == Join::Earlier) {
    const auto it =
        std::partition_point(segs.begin(), segs.end(), [&](const Segment& s) { return display_end(s) < n; });
    if (it != segs.end() && it->display_start <= n) return it->source_start + (n - it->display_start);
  } else {
    const auto it =
        std::partition_point(segs.begin(), segs.end(), [&](const Segment& s) { return s.display_start <= n; });
    if (it != segs.begin() && display_end(*(it - 1)) >= n)
      return (it - 1)->source_start + (n - (it - 1)->display_start);
  }
  return n == 0 ? block.content_start : block.end;
}

std::optional<pennet_doc::Range> word_piece(std::string_view display, Offset d) {
  const auto cuts = base::unicode::word_boundaries(display);
  for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
    if (cuts[i] > d) break;
    if (d > cuts[i + 1] || cuts[i] == cuts[i + 1]) continue;
    if (wordy(display.substr(cuts[i], cuts[i + 1] - cuts[i]))) return pennet_doc::Range{cuts[i], cuts[i + 1]};
  }
  return std::nullopt;
}

Offset step_in_text(std::string_view text, Offset d, Direction direction, Unit unit) {
  const bool forward = direction == Direction::Forward;
  if (unit == Unit::Word) return forward ? word_forward(text, d) : word_backward(text, d);
  return forward ? base::unicode::next_grapheme(text, d) : base::unicode::prev_grapheme(text, d);
}

Offset Document::step(Offset offset, Direction direction, Unit unit) const {
  const bool forward = direction == Direction::Forward;
  // Outside every block, and at a block's visible edge: on to the neighbouring block, if any.
  const auto leave = [&]() -> Offset {
    if (forward) {
      const auto it = std::partition_point(blocks_.begin(), blocks_.end(),
                                           [&](const auto& b) { return b.content_start <= offset; });
      return it == blocks_.end() ? offset : it->content_start;
    }
    const auto it = std::partition_point(blocks_.begin(), blocks_.end(), [&](const auto& b) { return b.end < offset; });
    return it == blocks_.begin() ? offset : (it - 1)->end;
  };
  const auto index = block_at(offset);
  if (!index) return leave();
  const pennet_doc::Block& block = blocks_[*index];
  const std::string_view text = text_through_line(block.end);

  const Projection proj = pennet_doc::display::project(text, block, {offset, std::nullopt, true});
  const std::string_view shown = proj.text;
  const Offset d = to_display(proj, offset, forward);
  const bool inside = holding(proj, offset) != nullptr;
  if (forward && d >= shown.size()) {
    if (offset == block.end || inside || (proj.segments.empty() && offset == block.content_start)) return leave();
    return block.end;
  }
  if (!forward && d == 0) {
    if (offset <= block.content_start || inside || (proj.segments.empty() && offset == block.end)) return leave();
    return block.content_start;
  }

  const Offset n = step_in_text(shown, d, direction, unit);
  const Offset c = source_of(proj, block, n, forward ? Join::Earlier : Join::Later);
  // The carriage return of a code line in a "\r\n" note is hidden markup, so the mapping back can stop
  // between it and its line feed; the two are one line break to the caret, and the step goes before them
  // (or, forward from right before them, after them).
  const auto landed = [&](Offset r) {
    if (forward) r = past_prefix(block, r);
    if (r == 0 || r >= text.size() || text[r - 1] != '\r' || text[r] != '\n') return r;
    return forward && r - 1 <= offset ? r + 1 : r - 1;
  };

  // Where c lands once the caret is there: markup may now show (fine) or c may sit in hidden text.
  const bool active = block.content_start <= c && c <= block.end;
  const Projection after = pennet_doc::display::project(text, block, {c, std::nullopt, active});
  if (holding(after, c)) return landed(c);
  if (after.segments.empty()) return c == block.content_start || c == block.end ? c : block.content_start;
  return landed(source_of(after, block, to_display(after, c, forward), forward ? Join::Earlier : Join::Later));
}

}  // namespace pennet_editor::state
