// Outside changes merged into the open note: one undo step of their own, the selection carried through.
#include <cstdint>
#include <utility>
#include <vector>

#include "base/utf8.h"
#include "pennet_editor/state.h"

namespace pennet_editor::state {

void Document::apply_external(std::vector<Edit> edits) {
  if (edits.empty()) return;
  // A position inside a changed range goes to the start of what replaced it.
  const Offset new_anchor = map_offset(edits, anchor_, Bias::Before);
  const Offset new_head = map_offset(edits, head_, Bias::Before);
  apply(std::move(edits), EditKind::External, std::nullopt);
  // A change that writes "\r" in front of the "\n" at a position would leave it inside the line break,
  // where typed text splits the break in two; it goes before the "\r".
  const auto place = [&](std::uint64_t p) {
    p = base::utf8::floor_boundary(text(), p);
    return p > 0 && p < text().size() && text()[p - 1] == '\r' && text()[p] == '\n' ? p - 1 : p;
  };
  anchor_ = place(new_anchor);
  head_ = place(new_head);
  history_.amend_selection({anchor_, head_});
}

}  // namespace pennet_editor::state
