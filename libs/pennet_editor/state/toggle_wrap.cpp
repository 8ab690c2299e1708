// Bold, Italic and other inline markers: wrapping the selection in a marker, or unwrapping it.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "pennet_editor/state.h"

namespace pennet_editor::state {

namespace {

// Whether text of this style lies inside a span of the marker ("**" strong, "*" emphasis and so on).
bool styled_by(std::string_view marker, const pennet_doc::Style& style) {
  if (marker == "**") return style.strong != 0;
  if (marker == "*") return style.emphasis != 0;
  if (marker == "~~") return style.strikethrough != 0;
  if (marker == "`") return style.code != 0;
  return false;
}

// How many copies of c stand in a row from `from` going forward (or, with `back`, before it).
Offset run_of(std::string_view text, Offset from, char c, bool back) {
  Offset n = 0;
  if (back) {
    while (n < from && text[from - n - 1] == c) ++n;
  } else {
    while (from + n < text.size() && text[from + n] == c) ++n;
  }
  return n;
}

// Where the unbroken run of styled text holding the piece at `at` begins, for strong (first) and emphasis.
std::pair<Offset, Offset> span_starts(const pennet_doc::Block& block, Offset at) {
  Offset strong = at, emphasis = at;
  bool strong_on = true, emphasis_on = true;
  for (auto it = block.pieces.rbegin(); it != block.pieces.rend() && (strong_on || emphasis_on); ++it) {
    if (it->start > at || it->tag() != pennet_doc::PieceKind::Tag::Text) continue;
    strong_on = strong_on && it->kind.style.strong != 0;
    emphasis_on = emphasis_on && it->kind.style.emphasis != 0;
    if (strong_on) strong = it->start;
    if (emphasis_on) emphasis = it->start;
  }
  return {strong, emphasis};
}

// How far the caret steps when the marker's key is pressed right before a closing marker, or none when it
// does not stand before one: the second of a pair with nothing typed between yet, or the end of a span of
// that marker (bold text before "**"). A run of asterisks that closes bold and italic at once closes the
// inner span first: for the outer one the caret steps past the whole run.
std::optional<Offset> closing_step(const Document& doc, std::string_view marker) {
  const Offset p = doc.head();
  const std::string_view all = doc.text();
  if (doc.anchor() != p || !all.substr(p).starts_with(marker)) return std::nullopt;
  const Offset n = marker.size();
  const Offset run = run_of(all, p, marker.front(), false);
  if (run_of(all, p, marker.front(), true) == n && run == n) return n;
  const pennet_doc::Style style = doc.inline_style();
  if (!styled_by(marker, style)) return std::nullopt;
  if (run == n || marker.front() != '*' || !style.strong || !style.emphasis) return n;
  const auto block = doc.block_at(p - 1);
  if (!block) return n;
  const auto [strong, emphasis] = span_starts(doc.blocks()[*block], p - 1);
  // On a tie ("***x***") bold is the inner span.
  const bool strong_inner = strong >= emphasis;
  return (marker == "**") == strong_inner ? n : run;
}

}  // namespace

void Document::toggle_wrap(std::string_view marker) {
  if (marker.empty()) return;
  const Offset n = marker.size();
  if (anchor_ == head_) {
    const Offset p = head_;
    // Pressed again to end the span: the caret steps out past its closing marker.
    if (const auto step = closing_step(*this, marker)) {
      marked_.reset();
      place_caret(p + *step);
      return;
    }
    apply({Edit{p, p, std::string(marker) + std::string(marker)}}, EditKind::Command, p + n);
    return;
  }
  const Offset s = std::min(anchor_, head_);
  const Offset e = std::max(anchor_, head_);
  Offset r = 0;
  while (r < s && text()[s - r - 1] == marker.front()) ++r;
  const bool qualifies = marker == "*" ? r % 2 == 1 : r >= n;
  const bool unwrap = qualifies && std::string_view(text()).substr(e).starts_with(marker);
  Selection after;
  if (unwrap) {
    apply({Edit{s - n, s, ""}, Edit{e, e + n, ""}}, EditKind::Command, std::nullopt);
    after = {s - n, e - n};
  } else {
    apply({Edit{s, s, std::string(marker)}, Edit{e, e, std::string(marker)}}, EditKind::Command, std::nullopt);
    after = {s + n, e + n};
  }
  anchor_ = after.anchor;
  head_ = after.head;
  history_.amend_selection(after);
}

}  // namespace pennet_editor::state
