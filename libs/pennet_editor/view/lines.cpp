// Long blocks indexed by display line: estimated heights for every line, shaping for the lines that reach
// the window, corrected heights as they are shaped.
#include <algorithm>
#include <cmath>

#include "pennet_editor/view/rows.h"

namespace pennet_editor::view {

namespace {

// Visual lines a display line of `bytes` is estimated to fill.
float estimated_lines(uint64_t bytes, const LineIndex& index) {
  if (!(index.advance > 0) || !(index.wrap > 0)) return 1;
  const float lines = std::ceil(float(bytes) * index.advance / index.wrap);
  return lines > 1 ? lines : 1;
}

// The runs of display text start..end, cut at its edges as the text system cuts a line's runs; an empty
// line keeps the style around it.
std::vector<ui::TextRun> runs_of(const LineIndex& index, Offset start, Offset end) {
  std::vector<ui::TextRun> out;
  const auto& ends = index.run_ends;
  size_t i = size_t(std::upper_bound(ends.begin(), ends.end(), start) - ends.begin());
  const size_t first = i;
  for (Offset pos = start; i < ends.size() && pos < end; ++i) {
    const Offset run_end = std::min(ends[i], end);
    if (run_end <= pos) continue;
    ui::TextRun r = index.runs[i];
    r.len = run_end - pos;
    out.push_back(std::move(r));
    pos = run_end;
  }
  if (out.empty() && !index.runs.empty()) {
    ui::TextRun r = index.runs[std::min(first, index.runs.size() - 1)];
    r.len = 0;
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace

float index_lines(std::string_view text, const LineIndex& index, float line_height, std::vector<Line>& out) {
  Offset start = 0;
  float y = 0;
  for (;;) {
    const size_t nl = text.find('\n', start);
    const Offset end = nl == std::string_view::npos ? text.size() : nl;
    out.push_back(Line{nullptr, start, 0, 0, y});
    y += estimated_lines(end - start, index) * line_height;
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return y;
}

uint64_t line_at(const std::vector<Line>& lines, float y) {
  const auto it = std::partition_point(lines.begin(), lines.end(), [&](const Line& l) { return l.y <= y; });
  return it == lines.begin() ? 0 : uint64_t(it - lines.begin()) - 1;
}

uint64_t shape_lines_in(Shaped& row, float from, float to) {
  if (!row.index || row.lines.empty()) return 0;
  const LineIndex& index = *row.index;
  const std::string_view text = row.projection.text;
  auto& lines = row.lines;
  ui::TextSystem& ts = ui::TextSystem::get();
  uint64_t shaped = 0;
  float shift = 0;
  for (size_t i = line_at(lines, from); i < lines.size(); ++i) {
    Line& line = lines[i];
    line.y += shift;
    if (line.y >= to) {
      if (shift == 0) break;
      continue;  // only moved
    }
    if (line.layout) continue;
    const Offset end = i + 1 < lines.size() ? lines[i + 1].start - 1 : text.size();
    // Neither the next line nor the row's height has moved yet.
    const float old_height = (i + 1 < lines.size() ? lines[i + 1].y : row.height) - (line.y - shift);
    auto layouts = ts.shape_text(text.substr(line.start, end - line.start), index.size, runs_of(index, line.start, end),
                                 index.wrap);
    if (!layouts || layouts->empty()) continue;
    line.layout = layouts->front();
    ++shaped;
    shift += float(line.layout->wrap_boundaries().size() + 1) * row.line_height - old_height;
  }
  row.height += shift;
  return shaped;
}

}  // namespace pennet_editor::view
