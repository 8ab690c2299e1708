// Offsets between a block's source and its display text, and points in a laid-out row.
#include <algorithm>

#include "pennet_editor/view/rows.h"

namespace pennet_editor::view {

using pennet_doc::Projection;

// ---- Offsets between source and display

Offset display_start(const Projection& projection, Offset source) {
  const auto& segs = projection.segments;
  if (segs.empty()) return 0;
  for (const auto& s : segs) {
    if (source < s.source_start) return s.display_start;  // in the gap before it
    if (source <= s.source_start + s.length) return s.display_start + (source - s.source_start);
  }
  return segs.back().display_start + segs.back().length;
}

Offset display_end(const Projection& projection, Offset source) {
  const auto& segs = projection.segments;
  if (segs.empty() || source < segs.front().source_start) return 0;
  Offset after = 0;
  for (const auto& s : segs) {
    if (source < s.source_start) return after;  // in the gap after the previous one
    if (source <= s.source_start + s.length) return s.display_start + (source - s.source_start);
    after = s.display_start + s.length;
  }
  return after;
}

ui::Point display_point(const std::vector<Line>& lines, float line_height, Offset d) {
  if (lines.empty()) return {};
  // Lines are in display order: the last one starting at or before d, else the first.
  auto it = std::upper_bound(lines.begin(), lines.end(), d, [](Offset v, const Line& l) { return v < l.start; });
  const Line& line = it == lines.begin() ? lines.front() : *std::prev(it);
  const Offset i = d < line.start ? 0 : std::min<Offset>(d - line.start, line.layout ? line.layout->len() : 0);
  ui::Point p{line.x, line.y};
  if (line.layout) {
    if (auto at = line.layout->position_for_index(i, line_height)) p = p + *at;
  }
  return p;
}

ui::Point caret_point(const Projection& projection, const std::vector<Line>& lines, float line_height, Offset source) {
  return display_point(lines, line_height, display_end(projection, source));
}

}  // namespace pennet_editor::view
