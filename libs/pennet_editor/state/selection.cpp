// Carrying offsets through edits.
#include "pennet_editor/state/selection.h"

#include <algorithm>

#include "base/utf8.h"

namespace pennet_editor::state {

Offset map_offset(const std::vector<Edit>& edits, Offset offset, Bias bias) {
  std::int64_t mapped = static_cast<std::int64_t>(offset);
  for (const auto& e : edits) {
    const auto length = static_cast<std::int64_t>(e.text.size());
    // Compares with the original offset, not the running result, so the order of the edits does
    // not matter.
    if (e.end <= offset) {
      mapped += length - static_cast<std::int64_t>(e.end - e.start);
    } else if (e.start < offset) {
      const std::int64_t landing = static_cast<std::int64_t>(e.start) + (bias == Bias::After ? length : 0);
      // Added as a distance, so shifts from other edits still count: with [3, 6) replaced by "ab",
      // offset 5 moves by -2 (Before) or 0 (After).
      mapped += landing - static_cast<std::int64_t>(offset);
    }
  }
  // A negative sum would wrap to a huge unsigned offset.
  return mapped < 0 ? 0 : static_cast<Offset>(mapped);
}

Offset clamp_offset(std::string_view text, Offset offset) {
  return base::utf8::floor_boundary(text, std::min<Offset>(offset, text.size()));
}

}  // namespace pennet_editor::state
