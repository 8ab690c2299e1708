// Bold, Italic and other inline markers: wrapping the selection in a marker, or unwrapping it.
#include <algorithm>
#include <string>
#include <string_view>

#include "pennet_editor/state.h"

namespace pennet_editor::state {

void Document::toggle_wrap(std::string_view marker) {
  if (marker.empty()) return;
  const Offset n = marker.size();
  if (anchor_ == head_) {
    const Offset p = head_;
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
