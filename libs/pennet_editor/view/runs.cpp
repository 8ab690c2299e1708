// Styled runs, agent marks and marker labels.
#include <algorithm>
#include <cmath>

#include "base/unicode.h"
#include "base/utf8.h"
#include "pennet_editor/view/motion.h"
#include "pennet_editor/view/runs.h"

namespace pennet_editor::view {

namespace {

using motion::unit;
using pennet_doc::Block;
using pennet_doc::Marker;
using pennet_doc::Projection;
using pennet_doc::SegmentKind;

// A theme weight as a font weight; a weight that is not a number keeps the regular one.
int weight_of(float w) { return std::isfinite(w) ? int(std::clamp(std::round(w), 1.f, 1000.f)) : 400; }

}  // namespace

// An agent mark's colouring of a run that lies wholly inside it.
void apply_mark(ui::TextRun& run, const DisplayMark& mark, const Tokens& t) {
  // Works on a run that segment_run has already styled, and each kind overwrites only what it
  // sets. A Written mark on a link replaces the accent colour but leaves the underline, and a
  // Deleted mark replaces the strikethrough while a link's underline stays.
  const ui::Hsla color = agent_color(t, mark.agent);
  switch (mark.kind) {
    case MarkKind::Written: run.color = color; break;
    case MarkKind::Inserted:
      run.color = color;
      run.underline = ui::UnderlineStyle{color, t.text.underline, false};
      break;
    case MarkKind::Deleted:
      run.color = t.color.muted;
      run.strikethrough = ui::StrikethroughStyle{t.color.muted, t.text.underline};
      break;
  }
}

ui::Hsla agent_color(const Tokens& t, uint64_t agent) {
  // Must come before the modulo below, which would divide by zero on an empty list.
  if (t.agents.colors.empty()) return ui::transparent();
  // With three colours, agent 4 takes entry 1, and agents 0 and 3 share entry 0.
  return t.agents.colors[agent % t.agents.colors.size()];
}

pennet_doc::Reveal reveal_for(const Block& block, state::Selection sel) {
  if (!(block.content_start <= sel.head && sel.head <= block.end)) return {};
  std::optional<uint64_t> anchor;
  // An anchor in another block is dropped: for content 10..20, head 15 and anchor 5 give an active
  // reveal with the caret alone.
  if (block.content_start <= sel.anchor && sel.anchor <= block.end) anchor = sel.anchor;
  return {sel.head, anchor, true};
}

// Leaves the run's length unset, as it depends on clipping; cell_runs fills it in. The facts must
// carry tokens, whose default is null.
ui::TextRun segment_run(const SegmentKind& kind, const RowFacts& f) {
  const Tokens& t = *f.tokens;
  ui::TextRun run;
  run.font.family = f.code_like ? f.mono : t.font.body;
  run.font.weight = f.heading ? weight_of(t.text.heading_weight) : 400;
  switch (kind.tag) {
    case SegmentKind::Tag::Mark:
      run.color = t.color.muted.with_alpha(unit(t.color.muted.a * t.color.marker_opacity));
      break;
    case SegmentKind::Tag::Label:
      run.font.family = f.mono;
      run.color = t.color.muted;
      break;
    case SegmentKind::Tag::Text: {
      const auto& style = kind.style;
      // A code-like row is already monospace, so inline code there gets no panel behind it.
      const bool inline_code = style.code && !f.code_like;
      if (inline_code) {
        run.font.family = f.mono;
        run.background = t.color.panel;
      }
      // Replaces the heading weight set above, so strong text in a heading takes bold_weight.
      if (style.strong) run.font.weight = weight_of(t.text.bold_weight);
      run.font.italic = style.emphasis != 0;
      run.color = t.color.text;
      // The text's own strikethrough wins over the done-task look, so it keeps the normal text
      // colour in a finished task.
      if (style.strikethrough) {
        run.strikethrough = ui::StrikethroughStyle{t.color.text, t.text.underline};
      } else if (f.done_task) {
        run.color = t.color.muted;
        run.strikethrough = ui::StrikethroughStyle{t.color.muted, t.text.underline};
      }
      // Comes last so that the accent replaces a done task's muted colour; the strikethrough set
      // above remains.
      if (style.link) {
        run.color = t.color.accent;
        run.underline =
            ui::UnderlineStyle{t.color.accent.with_alpha(unit(t.color.accent.a * t.color.link_underline_opacity)),
                               t.text.underline, false};
      }
      break;
    }
  }
  return run;
}

std::vector<DisplayMark> display_marks(const Agents& agents, const Block& block, const Projection& projection) {
  std::vector<DisplayMark> out;
  for (const auto& m : agents.marks) {
    // Both comparisons are strict, so a mark 5..10 that only touches content starting at 10 is
    // left out.
    if (!(m.start < block.end && block.content_start < m.end)) continue;
    const Offset s = std::max(m.start, block.content_start), e = std::min(m.end, block.end);
    // For a bound in source that no segment shows, the start moves on to the next segment and the
    // end back to the previous one.
    out.push_back({display_start(projection, s), display_end(projection, e), m.agent, m.kind});
  }
  return out;
}

std::vector<ui::TextRun> cell_runs(const Projection& projection, pennet_doc::CellRange cell, bool header,
                                   const RowFacts& facts, const std::vector<DisplayMark>& marks) {
  const Tokens& t = *facts.tokens;
  std::vector<ui::TextRun> runs;
  Offset at = cell.start;
  auto add = [&](Offset start, Offset end, ui::TextRun run) {
    // Marks apply in list order, so where two cover the run the later one's colour wins.
    for (const auto& m : marks)
      if (m.start <= start && end <= m.end) apply_mark(run, m, t);
    // Header styling follows the marks: its weight replaces a bold one and its muted colour a
    // mark's, while underlines and strikethroughs stay.
    if (header) {
      run.font.weight = weight_of(t.table.header_weight);
      if (t.table.header_muted) run.color = t.color.muted;
    }
    run.len = end - start;
    runs.push_back(std::move(run));
  };
  for (const auto& s : projection.segments) {
    // Clips the segment to the cell. For cell 10..20, segments 8..14 and 16..25 give runs 10..14
    // and 16..20, with a plain run 14..16 between them.
    const Offset start = std::max(s.display_start, cell.start);
    const Offset end = std::min(s.display_start + s.length, cell.end);
    if (start >= end) continue;
    // Bytes of the cell that no segment covers keep the plain look.
    if (start > at) add(at, start, segment_run(SegmentKind::text({}), facts));
    add(start, end, segment_run(s.kind, facts));
    at = end;
  }
  return runs;
}

// A caret exactly at the content's start or end counts as inside, as in reveal_for, so the muted
// look gives way as soon as the block is revealed.
bool is_done_task(const Tokens& t, const Block& block, Offset caret) {
  return t.task.done_muted && block.marker.tag == Marker::Tag::Task && block.marker.checked &&
         (caret < block.content_start || caret > block.end);
}

std::optional<MarkerLabel> marker_label(std::string_view text, const Block& block, bool revealed) {
  // Cuts the marker out of the line's source, without indentation, quote signs or trailing space:
  // "> ## " gives "##".
  auto source = [&] {
    std::string_view s = text.substr(block.line_start, block.content_start - block.line_start);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '>')) s.remove_prefix(1);
    while (!s.empty()) {
      // White space can take several bytes in UTF-8, so the end is trimmed by whole code points.
      const auto last = base::utf8::decode_before(s, s.size());
      if (!base::unicode::is_white_space(last.cp)) break;
      s.remove_suffix(last.length);
    }
    return std::string(s);
  };
  switch (block.marker.tag) {
    case Marker::Tag::Heading:
      if (!revealed) return std::nullopt;
      return MarkerLabel{source(), true, true};
    case Marker::Tag::Bullet:
      if (!revealed) return MarkerLabel{"•", false, false};
      return MarkerLabel{source(), true, false};
    case Marker::Tag::Ordered:
      if (!revealed) return MarkerLabel{std::to_string(block.marker.number) + ".", false, false};
      return MarkerLabel{source(), true, false};
    case Marker::Tag::None:
    case Marker::Tag::Task: break;
  }
  // Plain blocks and tasks get no label here, revealed or not.
  return std::nullopt;
}

// ---- One row

}  // namespace pennet_editor::view
