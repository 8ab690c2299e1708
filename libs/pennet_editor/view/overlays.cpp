// The end of every frame: the frame's rows are kept for hit tests, the chrome drawn over the page is placed
// (slash menu, wrap bar, table buttons, margin-note cards), the section heading follows the scrolling,
// changed-line bars are timed, and the next frame is arranged: animation frames while something moves, one
// timer at the caret's next blink flip. Also the margin-note cards.
#include <algorithm>
#include <cmath>

#include "pennet_editor/view.h"
#include "pennet_editor/view/motion.h"
#include "ui/div.h"
#include "ui/menu.h"
#include "ui/window.h"

namespace pennet_editor::view {

namespace {

using motion::max_of;
using motion::min_of;
using motion::same;

bool same_point(const std::optional<ui::Point>& a, const std::optional<ui::Point>& b) {
  if (!a || !b) return !a && !b;
  return same(a->x, b->x) && same(a->y, b->y);
}

// Field by field, with two NaNs taken as equal: an anchor that is not a number must not ask for a new
// frame every frame.
bool same_overlays(const Overlays& a, const Overlays& b) {
  if (a.placements.size() != b.placements.size()) return false;
  for (size_t i = 0; i < a.placements.size(); ++i)
    if (a.placements[i].first != b.placements[i].first || !same(a.placements[i].second, b.placements[i].second))
      return false;
  if (!same_point(a.slash_at, b.slash_at) || !same_point(a.toolbar_at, b.toolbar_at)) return false;
  if (a.table_box.has_value() != b.table_box.has_value()) return false;
  if (a.table_box &&
      !(same_point(a.table_box->first, b.table_box->first) && same_point(a.table_box->second, b.table_box->second)))
    return false;
  return same(a.notes_x, b.notes_x);
}

uint64_t scalar_count(std::string_view s) {
  return uint64_t(std::count_if(s.begin(), s.end(), [](char c) { return (uint8_t(c) & 0xC0) != 0x80; }));
}

// A card's height guessed from character counts, without shaping its text.
float card_height(const MarginNote& note, const Tokens& t) {
  const float per_line = max_of(t.agents.note_width / (t.agents.note_text * 0.52f), 10);
  float h = 0;
  for (const auto& entry : note.entries) {
    const float lines = max_of(std::ceil(float(scalar_count(entry.body)) / per_line), 1) + 1;
    h += lines * t.agents.note_line + (entry.status || entry.decision ? 34 : 0);
  }
  if (!note.entries.empty()) h += 21 * float(note.entries.size() - 1);
  return h;
}

// Where the section heading is looked up: the first row whose text reaches more than 4 px below the top.
std::optional<Offset> top_offset(const std::vector<Geometry>& rows, float by) {
  for (const Geometry& g : rows) {
    if (!(g.origin.y + g.height > by + 4)) continue;
    switch (g.row.tag) {
      case state::DocRow::Tag::Block: return g.block ? g.block->content_start : 0;
      case state::DocRow::Tag::Blank:
      case state::DocRow::Tag::Caret: return g.row.caret;
    }
  }
  return std::nullopt;
}

}  // namespace

void Editor::place_overlays(std::vector<Geometry> rows, ui::Bounds bounds, ui::Bounds column, bool focused,
                            const Tokens& t, ui::Window& window, ui::Context<Editor>& cx) {
  ui::App& app = cx.app();
  geometry = std::move(rows);
  const std::vector<Geometry>& g = *geometry;
  const float bx = bounds.left(), by = bounds.top(), bw = bounds.size.width, bh = bounds.size.height;
  const auto holding = [&](Offset o) -> const Geometry* {
    for (const Geometry& r : g)
      if (r.holds(o)) return &r;
    return nullptr;
  };
  const auto repaint = [&] { cx.defer([](Editor&, ui::Context<Editor>& c) { c.notify(); }); };
  Overlays next;

  // The slash menu: below the "/" when it fits above the element's bottom, else above it.
  if (slash) {
    if (const Geometry* r = holding(slash_start)) {
      const ui::Point p = r->point_of(slash_start) - ui::Point{bx, by};
      const float h = float(t.slash.visible) * t.slash.row + 14;
      float y = p.y + r->line_height + 4;
      if (y + h > bh) {
        y = p.y - h - 4;
        if (!(y > 4)) y = 4;
      }
      float x = min_of(p.x, bw - t.slash.width - 8);
      if (!(x > 8)) x = 8;
      next.slash_at = ui::Point{x, y};
    }
  }

  const state::Selection sel = doc.selection();
  const Offset lo = std::min(sel.anchor, sel.head), hi = std::max(sel.anchor, sel.head);
  // The table buttons, right of the caret's table: "+ Row" near its bottom, "+ Column" at its top.
  if (focused) {
    const auto table = std::find_if(g.begin(), g.end(), [&](const Geometry& r) { return r.grid && r.holds(sel.head); });
    if (table != g.end() && !table->grid->columns.empty() && !table->grid->rows.empty() && doc.table_cursor()) {
      const float x = table->origin.x - bx + table->grid->columns.back() + 8, oy = table->origin.y - by;
      next.table_box = {{x, oy + table->grid->rows.back() - 24}, {x, oy}};
    }
  }
  // The wrap bar over a selection inside one block, while the button is up and the format bar not pinned.
  const auto& workspace = services(app).workspace;
  if (!slash && focused && lo != hi && !selecting && (!workspace || !workspace->format_pinned(app))) {
    const auto block = doc.block_at(lo);
    if (block && block == doc.block_at(hi)) {
      if (const Geometry* r = holding(lo)) {
        const ui::Point p = r->point_of(lo) - ui::Point{bx, by};
        float top = p.y - (t.toolbar.height + 10 + t.toolbar.gap_above);
        if (top < 0) top = p.y + r->line_height + t.toolbar.gap_above;
        next.toolbar_at = ui::Point{max_of(p.x, 8), top};
      }
    }
  }
  // Margin-note cards beside the column, in anchor order, never above the top nor over the card before.
  const float column_width = std::isnan(column.size.width) ? t.page.column : column.size.width;
  next.notes_x = (column.left() - bx) + min_of(t.page.column, column_width) + t.page.margin - t.agents.note_width;
  if (!(next.notes_x + t.agents.note_width > bw)) {
    std::vector<std::pair<uint64_t, float>> anchors;
    for (uint64_t k = 0; k < agents.notes().size(); ++k)
      if (const Geometry* r = holding(agents.notes()[k].anchor)) anchors.emplace_back(k, r->origin.y - by);
    // NaN tops go last, so the order stays a strict weak one.
    std::stable_sort(anchors.begin(), anchors.end(), [](const auto& a, const auto& b) {
      return !std::isnan(a.second) && (std::isnan(b.second) || a.second < b.second);
    });
    float bottom = 0;
    for (const auto& [k, y] : anchors) {
      const float top = max_of(y, bottom);
      next.placements.emplace_back(k, top);
      bottom = top + card_height(agents.notes()[k], t) + t.agents.note_gap;
    }
  }
  // The render tree draws the overlays where they were placed, so a change asks for one more frame.
  if (!same_overlays(next, overlays)) {
    overlays = std::move(next);
    repaint();
  }

  // The section heading: the last heading at or before the top row. Only headings before that row can
  // answer, so the blocks are walked back from it instead of building the whole outline.
  if (const auto at = top_offset(g, by)) {
    const std::pair<Offset, uint64_t> key{*at, doc.revision()};
    if (key != page_header.section_key()) {
      std::optional<pennet_doc::OutlineItem> found;
      const auto& blocks = doc.blocks();
      auto it = std::partition_point(blocks.begin(), blocks.end(),
                                     [&](const pennet_doc::Block& b) { return b.content_start <= *at; });
      while (it != blocks.begin()) {
        --it;
        if (it->kind != pennet_doc::BlockKind::Heading) continue;
        const auto items =
            pennet_doc::outline::outline(doc.text_through_line(it->end), std::span<const pennet_doc::Block>(&*it, 1));
        if (!items.empty()) found = items.front();
        break;
      }
      if (page_header.show_section(key, std::move(found))) repaint();
    }
  }

  const base::Instant now = view::clock(app).now();
  // Changed-line bars start their time once wholly in view, and go 3.4 s later.
  if (!changed.empty()) {
    for (const Geometry& r : g) {
      if (!r.block || !(r.origin.y >= by && r.origin.y + r.height <= by + bh)) continue;
      const Offset s = r.block->line_start, e = r.block->end;
      auto it =
          std::partition_point(changed.begin(), changed.end(), [&](const ChangedLine& c) { return c.range.end < s; });
      for (; it != changed.end() && it->range.start <= e; ++it)
        if (!it->start) it->start = now;
    }
  }
  std::erase_if(
      changed, [&](const ChangedLine& c) { return c.start && now.saturating_since(*c.start) >= motion::kChangedLife; });
  if (std::any_of(changed.begin(), changed.end(), [](const ChangedLine& c) { return c.start.has_value(); }))
    window.request_animation_frame();

  record_frame(now);

  // One timer at the caret's next flip; an unchanged flip keeps the pending one. A bench run paces its
  // own frames and keeps the caret as it is.
  if (focused && !bench_run.scenario()) {
    const auto blink = motion::caret_visible(caret_mark ? std::optional(caret_mark->at) : std::nullopt, now,
                                             t.motion.caret_blink_ms, t.motion.caret_hold_ms);
    if (!blink.next) {
      next_flip.reset();
    } else if (next_flip != blink.next) {
      next_flip = blink.next;
      flip_task = motion::caret_timer(cx, blink.next->saturating_since(now));
    }
  }
  // Animation frames while revealed marks fade in (a bench run asks for its own frames here instead).
  const bool bench_frame = bench_next_frame(window);
  if (const auto fade = motion::duration_ms(t.motion.reveal_fade_ms); fade && !bench_frame) {
    if (std::any_of(fades.begin(), fades.end(), [&](const auto& f) { return now.saturating_since(f.second) < *fade; }))
      window.request_animation_frame();
  }
  // A scenario that asked for no further frame has run out.
  if (!bench_frame) end_bench(cx);
}

// ---- Margin-note cards

ui::AnyElement Editor::render_note_card(uint64_t note, float top, const Tokens& t) const {
  ui::Div card = std::move(ui::div()
                               .absolute()
                               .left(overlays.notes_x)
                               .top(top)
                               .w(t.agents.note_width)
                               .flex_col()
                               .text_size(t.agents.note_text)
                               .line_height(t.agents.note_line)
                               .cursor_default()
                               .on_mouse_down(ui::MouseButton::Left,
                                              [](const ui::MouseDownEvent&, ui::Window& w) { w.stop_propagation(); }));
  if (note < agents.notes().size()) {
    const auto& entries = agents.notes()[note].entries;
    for (uint64_t i = 0; i < entries.size(); ++i) card.child(render_note_entry(entries[i], i, t));
  }
  return ui::into_element(std::move(card));
}

ui::AnyElement Editor::render_note_entry(const NoteEntry& entry, uint64_t index, const Tokens& t) const {
  std::string author = "You";
  ui::Hsla color = t.color.text;
  if (entry.author) {
    const uint64_t n = *entry.author;
    color = agent_color(t, n);
    author = n < agents.present().size() ? agents.present()[n].label + " · " + agents.present()[n].name : "";
  }
  ui::Div el = std::move(ui::div().flex_col());
  if (index > 0) el.border_t(1).border_color(t.color.line).mt(10).pt(10);
  el.child(ui::div()
               .flex_row()
               .justify_between()
               .gap(8)
               .child(ui::div().font_weight(600).text_color(color).child(author))
               .child(ui::div().text_color(t.color.muted).child(entry.label)));
  el.child(ui::div().mt(2).text_color(t.color.muted).child(entry.body));
  if (entry.decision) {
    el.child(ui::div()
                 .flex_row()
                 .items_center()
                 .mt(8)
                 .gap(12)
                 .font_weight(500)
                 .child(ui::div()
                            .px(10)
                            .py(3)
                            .rounded(6)
                            .bg(t.color.text)
                            .text_color(t.color.on_accent)
                            .child("Accept " + ui::key_text(*ui::Keystroke::parse("cmd-enter"))))
                 .child(ui::div().text_color(t.color.text).child("Reject")));
  }
  if (entry.status) el.child(ui::div().mt(6).font_weight(500).text_color(t.color.text).child(*entry.status));
  return ui::into_element(std::move(el));
}

}  // namespace pennet_editor::view
