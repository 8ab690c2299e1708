// The page's own steps: scrolling through the layout cache, the caret reveal, the blink and fade marks,
// UTF-16 counts and changed-line timing.
#include "pennet_editor/view/page.h"

#include <algorithm>
#include <cmath>

#include "pennet_doc/display.h"
#include "pennet_editor/view/motion.h"
#include "pennet_editor/view/runs.h"

namespace pennet_editor::view {

namespace {

using motion::max_of;

// Rows more than this far below the top row are revealed by jumping to them, not by measuring the rows
// in between.
constexpr uint64_t kRevealJump = 200;
// How far the revealed caret row stays from the edges of the view.
constexpr float kRevealMargin = 40;
// The most rows the layout cache keeps between frames.
constexpr size_t kKeptRows = 4096;

float finite_or_zero(float v) { return std::isfinite(v) ? v : 0; }

// display_start() by bisection over the segments, which follow the source in order: a long block has one or
// more per line, and this runs at every edit.
Offset display_of(const pennet_doc::Projection& p, Offset source) {
  const auto& segs = p.segments;
  if (segs.empty()) return 0;
  const auto it = std::partition_point(
      segs.begin(), segs.end(), [&](const pennet_doc::Segment& s) { return s.source_start + s.length < source; });
  if (it == segs.end()) return segs.back().display_start + segs.back().length;
  return source < it->source_start ? it->display_start : it->display_start + (source - it->source_start);
}

// The source offset of a display offset: in the segment that holds it, or the next segment's start when it
// falls between two (hidden markup).
Offset source_of(const pennet_doc::Projection& p, Offset display) {
  const auto& segs = p.segments;
  const auto it = std::partition_point(
      segs.begin(), segs.end(), [&](const pennet_doc::Segment& s) { return s.display_start + s.length <= display; });
  if (it == segs.end()) return segs.empty() ? 0 : segs.back().source_start + segs.back().length;
  return display < it->display_start ? it->source_start : it->source_start + (display - it->display_start);
}

}  // namespace

// ---- Scrolling

void PageView::show_at_top(uint64_t row) {
  set_top_row(row);
  top_dy_ = 0;
  scroll_delta_ = 0;
  reveal_ = false;
}

Shaped& PageView::shaped(uint64_t row, const Layout& layout) {
  auto it = shaped_.find(row);
  if (it == shaped_.end()) {
    it = shaped_.emplace(row, layout(row)).first;
    ++layouts_made_;
  }
  return it->second;
}

void PageView::keep_layouts(LayoutKey key, float pad, const state::Document& doc, const Layout& layout) {
  // A top row placed since the last frame was placed in the document as it is now.
  const bool placed = std::exchange(top_placed_, false);
  // Rows far from the view are dropped now and then, so a long scroll does not keep every row.
  if (key_ == key && shaped_.size() <= kKeptRows) return;
  const bool edited = key_ && key_->serial == key.serial && key_->revision != key.revision;
  const Offset changed = edited ? doc.changed_since(key_->revision) : UINT64_MAX;
  // Where the old offsets of the text stand now.
  const uint64_t was = key_ ? key_->revision : 0;
  const auto now_at = [&](Offset p) { return edited ? doc.map_since(was, p) : std::optional<Offset>(p); };
  // The text at the view's top stays there: the top row's first character, and in an indexed row scrolled
  // into, its top line's first character and how far below it the view's top is.
  struct Anchor {
    Offset source = 0;
    float within = 0;
  };
  std::optional<Anchor> anchor;
  std::optional<Offset> row_start;
  if (auto it = shaped_.find(top_row_); it != shaped_.end()) {
    const Shaped& s = it->second;
    if (s.block) row_start = s.block->content_start;
    else if (s.row.tag == state::DocRow::Tag::Blank) row_start = s.row.start;
    const float y = top_dy_ - pad - finite_or_zero(s.above) - finite_or_zero(s.model_height);
    if (s.index && s.block && y > 0 && !s.lines.empty()) {
      const uint64_t line = line_at(s.lines, y);
      anchor.emplace(Anchor{source_of(s.projection, s.lines[line].start), y - s.lines[line].y});
    }
  }
  // Rows added or removed above the top row (an outside change merged in) move it with its text; a top row
  // that was removed gives the row of what replaced it. A change that starts in the top row leaves it.
  if (edited && !placed && row_start && changed <= *row_start) {
    if (const auto p = now_at(*row_start); p && doc.row_count() > 0)
      top_row_ = std::min(doc.row_of(*p), doc.row_count() - 1);
  }
  keep_unchanged_rows(key, edited ? changed : UINT64_MAX, doc);
  key_ = std::move(key);
  if (!anchor) return;
  const Shaped& s = shaped(top_row_, layout);
  const auto p = now_at(anchor->source);
  if (!s.index || !s.block || s.lines.empty() || !p || *p < s.block->content_start || *p > s.block->end) return;
  // The line that now holds the top line's first character: a removed top line gives the line that holds
  // what replaced it.
  const Offset d = display_of(s.projection, *p);
  const auto after = std::partition_point(s.lines.begin(), s.lines.end(), [&](const Line& l) { return l.start <= d; });
  const uint64_t line = after == s.lines.begin() ? 0 : uint64_t(after - s.lines.begin()) - 1;
  top_dy_ = pad + finite_or_zero(s.above) + finite_or_zero(s.model_height) + s.lines[line].y + anchor->within;
}

void PageView::keep_unchanged_rows(const LayoutKey& key, Offset changed, const state::Document& doc) {
  // Only an edit or a new selection keeps rows: anything else the key holds (the column, the theme, agent
  // marks, marks fading in) may change every row.
  const auto same_besides_text_and_selection = [&] {
    if (!key_ || key_->fading || key.fading || shaped_.size() > kKeptRows) return false;
    LayoutKey was = *key_;
    was.revision = key.revision;
    was.anchor = key.anchor;
    was.head = key.head;
    was.marked = key.marked;
    return was == key;
  };
  if (!same_besides_text_and_selection()) {
    shaped_.clear();
    return;
  }
  // A row is laid out from its block (its text, before the change, and the block before it), the reveal
  // of the selection in it and the composition in it: a row whose block, and the block before it (its
  // spacing follows that one), the edit left as they were, and that neither selection reveals anything
  // in, keeps its layout. The caret row lays out anew.
  const state::Selection was{key_->anchor, key_->head}, is{key.anchor, key.head};
  const auto composing_in = [](const std::optional<std::pair<Offset, Offset>>& m, const pennet_doc::Block& b) {
    return m && b.content_start <= m->first && m->first <= b.end;
  };
  const uint64_t count = doc.row_count();
  // Whether the row shows the block (or blank lines) it showed, as it was.
  const auto same_block = [&](uint64_t r, const Shaped& s) {
    if (r >= count || s.row.tag == state::DocRow::Tag::Caret || !(s.row == doc.row(r))) return false;
    if (s.row.tag == state::DocRow::Tag::Blank) return s.row.end < changed;
    return s.block && s.block->end < changed && s.row.block < doc.blocks().size() &&
           *s.block == doc.blocks()[s.row.block];
  };
  // Whether the selections and compositions show the same in it.
  const auto shows_the_same = [&](const Shaped& s) {
    if (!s.block) return true;
    const pennet_doc::Block& b = *s.block;
    return reveal_for(b, was) == reveal_for(b, is) && !composing_in(key_->marked, b) && !composing_in(key.marked, b);
  };
  // Decided over the whole map first: whether a row keeps its layout depends on the row above it.
  std::vector<uint64_t> drop;
  for (const auto& [r, s] : shaped_) {
    bool keep = same_block(r, s) && shows_the_same(s);
    if (keep && r > 0) {
      const auto above = shaped_.find(r - 1);
      keep = above == shaped_.end() || same_block(r - 1, above->second);
    }
    if (!keep) drop.push_back(r);
  }
  for (uint64_t r : drop) shaped_.erase(r);
}

void PageView::reveal_caret(uint64_t target, Offset caret, float visible, const Layout& layout) {
  const auto height = [&](uint64_t row) { return shaped(row, layout).total(); };
  const float h = height(target);
  if (!(h > visible - 2 * kRevealMargin)) {
    if (target < top_row_ || (target == top_row_ && top_dy_ > 0)) {
      top_row_ = target;
      top_dy_ = 0;
      scroll_delta_ -= kRevealMargin;
    } else if (target - top_row_ > kRevealJump) {
      top_row_ = target;
      top_dy_ = 0;
      scroll_delta_ -= max_of(0, visible - h - kRevealMargin);
    } else {
      float y = -top_dy_;
      for (uint64_t i = top_row_; i < target; ++i) y += height(i);
      const float bottom = y + h;
      if (bottom > visible - kRevealMargin) scroll_delta_ += bottom - (visible - kRevealMargin);
    }
    return;
  }
  // A row taller than the view less both margins cannot sit between them: keeping its top or its bottom in
  // view would flip between the two on every keystroke. Keep the caret's own visual line in view instead.
  float y = 0;
  if (target < top_row_ || target - top_row_ > kRevealJump) {
    top_row_ = target;
    top_dy_ = 0;
  } else {
    y = -top_dy_;
    for (uint64_t i = top_row_; i < target; ++i) y += height(i);
  }
  const Shaped& s = shaped(target, layout);
  const float line_top = y + finite_or_zero(s.above) + finite_or_zero(s.model_height) +
                         finite_or_zero(caret_point(s.projection, s.lines, s.line_height, caret).y);
  const float line_bottom = line_top + finite_or_zero(s.line_height);
  if (line_top < kRevealMargin) scroll_delta_ -= kRevealMargin - line_top;
  else if (line_bottom > visible - kRevealMargin) scroll_delta_ += line_bottom - (visible - kRevealMargin);
}

void PageView::clamp_top(uint64_t count) {
  if (top_row_ >= count) {
    top_row_ = count == 0 ? 0 : count - 1;
    top_dy_ = 0;
  }
}

void PageView::scroll(uint64_t count, const Layout& layout) {
  const auto height = [&](uint64_t row) { return shaped(row, layout).total(); };
  float v = top_dy_ + scroll_delta_;
  scroll_delta_ = 0;
  if (!std::isfinite(v)) v = 0;
  // Each step moves one row; it never turns back, so twice the row count bounds the walk.
  for (uint64_t steps = 0; steps <= 2 * count + 1; ++steps) {
    if (v < 0) {
      if (top_row_ == 0) {
        v = 0;
        break;
      }
      --top_row_;
      v += height(top_row_);
      continue;
    }
    const float hh = height(top_row_);
    if (v >= hh && top_row_ + 1 < count) {
      ++top_row_;
      v -= hh;
    } else {
      v = motion::min_of(v, max_of(hh, 0));
      break;
    }
  }
  top_dy_ = v;
}

// ---- Caret blink and reveal fades

void PageView::mark_caret(Offset anchor, Offset head, uint64_t revision, base::Instant now) {
  if (!caret_mark_ || caret_mark_->anchor != anchor || caret_mark_->head != head || caret_mark_->revision != revision)
    caret_mark_ = CaretMark{anchor, head, revision, now};
}

void PageView::keep_flip(std::optional<base::Instant> next, base::Instant now,
                         const std::function<ui::Task(base::Nanos)>& start) {
  if (!next) {
    next_flip_.reset();
    flip_task_.cancel();
  } else if (next_flip_ != next) {
    next_flip_ = next;
    flip_task_ = start(next->saturating_since(now));
  }
}

void PageView::start_fades(const state::Document& doc, state::Selection sel, const Tokens& t, base::Instant now) {
  const auto d = motion::duration_ms(t.motion.reveal_fade_ms);
  if (!d) {
    fades_.clear();
    fades_from_.reset();
    return;
  }
  const uint64_t remembered = std::exchange(layout_revision_, doc.revision());
  // The same note, revision and selection keep the same marks with the same starts.
  const std::tuple<uint64_t, uint64_t, Offset, Offset> from{doc.serial(), doc.revision(), sel.anchor, sel.head};
  if (fades_from_ == from) return;
  fades_from_ = from;
  // While the user types, marks that appear show at full strength; when only the caret moves they fade in.
  base::Instant start = now;
  if (doc.revision() != remembered) start = now.checked_sub(*d).value_or(now);
  auto old = std::move(fades_);
  fades_.clear();
  const auto index = doc.block_at(sel.head);
  if (!index) return;
  const pennet_doc::Block& block = doc.blocks()[*index];
  const auto keep = [&](FadeKey key) {
    auto it = old.find(key);
    fades_.emplace(key, it != old.end() ? it->second : start);
  };
  const std::string_view text = doc.text_through_line(block.end);
  const pennet_doc::Projection p = pennet_doc::display::project(text, block, reveal_for(block, sel));
  for (const auto& seg : p.segments)
    if (seg.kind.tag == pennet_doc::SegmentKind::Tag::Mark) keep({seg.source_start, false});
  if (auto label = marker_label(text, block, true); label && label->source) keep({block.line_start, true});
}

// ---- UTF-16 counts

void PageView::catch_up_utf16(const state::Document& doc) {
  if (utf16_of_ != doc.serial()) {
    // Another note (or a new one) took the document's place: nothing counted holds.
    utf16_ = {};
    utf16_of_ = doc.serial();
  }
  // The counts before the lowest edit since the index's version still hold.
  if (utf16_.version() != doc.revision()) utf16_.edited(doc.revision(), doc.changed_since(utf16_.version()));
}

uint64_t PageView::to_utf16(const state::Document& doc, Offset offset) {
  catch_up_utf16(doc);
  return utf16_.from_utf8(doc.note_text(), doc.revision(), offset);
}

Offset PageView::to_utf8(const state::Document& doc, uint64_t units) {
  catch_up_utf16(doc);
  return utf16_.to_utf8(doc.note_text(), doc.revision(), units);
}

pennet_doc::Range PageView::from_utf16(const state::Document& doc, ui::Utf16Range range) {
  const Offset start = to_utf8(doc, range.start);
  // An end before the start gives the empty range at the start.
  const Offset end = std::max(start, to_utf8(doc, range.end));
  return {start, end};
}

// ---- Changed lines

void PageView::clear_changed() {
  changed_.clear();
  fade_wake_.reset();
  fade_task_.cancel();
}

std::optional<base::Instant> PageView::time_changed(const std::vector<PlacedRow>& rows, float top, float bottom,
                                                    base::Instant now) {
  if (!changed_.empty()) {
    for (const PlacedRow& r : rows) {
      if (!r.block || !(r.origin.y >= top && r.origin.y + r.height <= bottom)) continue;
      const Offset s = r.block->line_start, e = r.block->end;
      auto it =
          std::partition_point(changed_.begin(), changed_.end(), [&](const ChangedLine& c) { return c.range.end < s; });
      for (; it != changed_.end() && it->range.start <= e; ++it)
        if (!it->start) it->start = now;
    }
  }
  std::erase_if(changed_, [&](const ChangedLine& c) {
    return c.start && now.saturating_since(*c.start) >= motion::kChangedLife;
  });
  // A bar keeps its full strength through the hold: until the first one fades nothing on screen changes.
  std::optional<base::Instant> next;
  for (const ChangedLine& c : changed_) {
    if (!c.start) continue;
    if (now.saturating_since(*c.start) >= motion::kChangedHold) return now;
    const base::Instant fades = c.start->saturating_add(motion::kChangedHold);
    if (!next || fades < *next) next = fades;
  }
  return next;
}

void PageView::keep_fade_wake(std::optional<base::Instant> at, base::Instant now,
                              const std::function<ui::Task(base::Nanos)>& start) {
  if (!at || !(now < *at)) {
    fade_wake_.reset();
    fade_task_.cancel();
  } else if (fade_wake_ != at || fade_task_.finished()) {
    fade_wake_ = at;
    fade_task_ = start(at->saturating_since(now));
  }
}

void PageView::reset() {
  top_row_ = 0;
  top_dy_ = 0;
  scroll_delta_ = 0;
  reveal_ = false;
  selecting_ = false;
  goal_x_.reset();
  rows_.reset();
  shaped_.clear();
  key_.reset();
  clear_changed();
}

}  // namespace pennet_editor::view
