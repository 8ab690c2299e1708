// The end of every frame: the frame's rows are kept for hit tests, the chrome drawn over the page is placed
// (slash menu, wrap bar, table buttons, margin-note cards), the section heading follows the scrolling,
// changed-line bars are timed, and the next frame is arranged: animation frames while something moves, one
// timer at the caret's next blink flip and one at the first changed-line fade. Also the margin-note cards.
#include <algorithm>
#include <cmath>

#include "kit/button.h"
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
std::optional<Offset> top_offset(const std::vector<PlacedRow>& rows, float by) {
  for (const PlacedRow& g : rows) {
    if (!(g.origin.y + g.height > by + 4)) continue;
    switch (g.row.tag) {
      case state::DocRow::Tag::Block: return g.block ? g.block->content_start : 0;
      case state::DocRow::Tag::Blank:
      case state::DocRow::Tag::Caret: return g.row.caret;
    }
  }
  return std::nullopt;
}

// The rows of the frame that hold an offset: the first one, or none.
const PlacedRow* holding(const std::vector<PlacedRow>& rows, Offset o) {
  for (const PlacedRow& r : rows)
    if (r.holds(o)) return &r;
  return nullptr;
}

// The slash menu: below the "/" when it fits above the element's bottom, else above it.
std::optional<ui::Point> slash_menu_at(const Editor& e, const std::vector<PlacedRow>& rows, ui::Bounds bounds,
                                       const Tokens& t) {
  if (!e.slash_menu.is_open()) return std::nullopt;
  const PlacedRow* r = holding(rows, e.slash_menu.start());
  if (!r) return std::nullopt;
  const ui::Point p = r->point_of(e.slash_menu.start()) - bounds.origin;
  const float h = slash_menu_height(t);
  float y = p.y + r->line_height + 4;
  if (y + h > bounds.size.height) {
    y = p.y - h - 4;
    if (!(y > 4)) y = 4;
  }
  float x = min_of(p.x, bounds.size.width - t.slash.width - 8);
  if (!(x > 8)) x = 8;
  return ui::Point{x, y};
}

// The table buttons, right of the caret's table: "+ Row" near its bottom, "+ Column" at its top.
std::optional<std::pair<ui::Point, ui::Point>> table_buttons_at(const Editor& e, const std::vector<PlacedRow>& rows,
                                                                ui::Bounds bounds) {
  const Offset head = e.doc.selection().head;
  const auto table =
      std::find_if(rows.begin(), rows.end(), [&](const PlacedRow& r) { return r.grid && r.holds(head); });
  if (table == rows.end() || table->grid->columns.empty() || table->grid->rows.empty() || !e.doc.caret_cell())
    return std::nullopt;
  const float x = table->origin.x - bounds.left() + table->grid->columns.back() + 8;
  const float oy = table->origin.y - bounds.top();
  return std::pair<ui::Point, ui::Point>{{x, oy + table->grid->rows.back() - 24}, {x, oy}};
}

// The wrap bar over a selection inside one block, above its start when there is room, else below it.
std::optional<ui::Point> wrap_bar_at(const Editor& e, const std::vector<PlacedRow>& rows, ui::Bounds bounds,
                                     const Tokens& t) {
  const state::Selection sel = e.doc.selection();
  const Offset lo = std::min(sel.anchor, sel.head), hi = std::max(sel.anchor, sel.head);
  const auto block = e.doc.block_at(lo);
  if (!block || block != e.doc.block_at(hi)) return std::nullopt;
  const PlacedRow* r = holding(rows, lo);
  if (!r) return std::nullopt;
  const ui::Point p = r->point_of(lo) - bounds.origin;
  float top = p.y - (t.toolbar.height + 10 + t.toolbar.gap_above);
  if (top < 0) top = p.y + r->line_height + t.toolbar.gap_above;
  return ui::Point{max_of(p.x, 8), top};
}

// Margin-note cards beside the column, in anchor order, never above the top nor over the card before; none
// when the cards would pass the element's right edge.
void place_note_cards(Overlays& next, const Agents& agents, const std::vector<PlacedRow>& rows, ui::Bounds bounds,
                      ui::Bounds column, const Tokens& t) {
  const float column_width = std::isnan(column.size.width) ? t.page.column : column.size.width;
  next.notes_x =
      (column.left() - bounds.left()) + min_of(t.page.column, column_width) + t.page.margin - t.agents.note_width;
  if (next.notes_x + t.agents.note_width > bounds.size.width) return;
  std::vector<std::pair<uint64_t, float>> anchors;
  for (uint64_t k = 0; k < agents.notes().size(); ++k)
    if (const PlacedRow* r = holding(rows, agents.notes()[k].anchor))
      anchors.emplace_back(k, r->origin.y - bounds.top());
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

// The heading a section starting at `at` lies under: the last heading at or before it. Only headings
// before it can answer, so the blocks are walked back from it instead of building the whole outline.
std::optional<pennet_doc::OutlineItem> section_at(const state::Document& doc, Offset at) {
  const auto& blocks = doc.blocks();
  auto it = std::partition_point(blocks.begin(), blocks.end(),
                                 [&](const pennet_doc::Block& b) { return b.content_start <= at; });
  while (it != blocks.begin()) {
    --it;
    if (it->kind != pennet_doc::BlockKind::Heading) continue;
    const auto items =
        pennet_doc::outline::outline(doc.text_through_line(it->end), std::span<const pennet_doc::Block>(&*it, 1));
    if (!items.empty()) return items.front();
    break;
  }
  return std::nullopt;
}

// Whether the caret stands in the page's visible part.
bool caret_in_view(const std::vector<PlacedRow>& rows, Offset head, ui::Bounds visible) {
  for (const PlacedRow& r : rows) {
    if (!r.holds(head)) continue;
    const float y = r.point_of(head).y;
    if (y + r.line_height > visible.top() && y < visible.bottom()) return true;
  }
  return false;
}

}  // namespace

void Editor::place_overlays(std::vector<PlacedRow> rows, ui::Bounds bounds, ui::Bounds column, bool focused,
                            const Tokens& t, ui::Window& window, ui::Context<Editor>& cx) {
  ui::App& app = cx.app();
  page.keep_rows(std::move(rows));
  const std::vector<PlacedRow>& g = *page.rows();
  const auto repaint = [&] { cx.defer([](Editor&, ui::Context<Editor>& c) { c.notify(); }); };

  Overlays next;
  next.slash_at = slash_menu_at(*this, g, bounds, t);
  if (focused) next.table_box = table_buttons_at(*this, g, bounds);
  // The wrap bar shows while the button is up and the format bar is not pinned.
  const auto& workspace = services(app).workspace;
  if (!slash_menu.is_open() && focused && doc.selection().anchor != doc.selection().head && !page.selecting() &&
      (!workspace || !workspace->format_pinned(app)))
    next.toolbar_at = wrap_bar_at(*this, g, bounds, t);
  place_note_cards(next, agents, g, bounds, column, t);
  // The render tree draws the overlays where they were placed, so a change asks for one more frame.
  if (!same_overlays(next, overlays)) {
    overlays = std::move(next);
    repaint();
  }

  // The section heading follows the row at the top.
  if (const auto at = top_offset(g, bounds.top())) {
    const std::pair<Offset, uint64_t> key{*at, doc.revision()};
    if (key != page_header.section_key()) {
      if (page_header.show_section(key, section_at(doc, *at))) repaint();
    }
  }

  const base::Instant now = view::clock(app).now();
  // Changed-line bars: animation frames only while one fades; while they all hold, one timer at the first
  // fade's start.
  const auto bars_change = page.time_changed(g, bounds.top(), bounds.bottom(), now);
  if (bars_change && !(now < *bars_change)) window.request_animation_frame();
  page.keep_fade_wake(bars_change, now, [&](base::Nanos delay) { return motion::wake_timer(cx, delay); });
  record_frame(now);
  arrange_next_frame(focused && caret_in_view(g, doc.selection().head, bounds), now, t, window, cx);
}

void Editor::arrange_next_frame(bool blinks, base::Instant now, const Tokens& t, ui::Window& window,
                                ui::Context<Editor>& cx) {
  // One timer at the caret's next flip; an unchanged flip keeps the pending one. A bench run paces its
  // own frames and keeps the caret as it is.
  if (blinks && !bench_run.scenario()) {
    const auto& mark = page.caret_mark();
    const auto blink = motion::caret_visible(mark ? std::optional(mark->at) : std::nullopt, now,
                                             t.motion.caret_blink_ms, t.motion.caret_hold_ms);
    page.keep_flip(blink.next, now, [&](base::Nanos delay) { return motion::wake_timer(cx, delay); });
  } else if (!blinks) {
    // A caret scrolled out of the page flips no pixel: no frames for it until it is seen again.
    page.keep_flip(std::nullopt, now, {});
  }
  // Animation frames while revealed marks fade in (a bench run asks for its own frames here instead).
  const bool bench_frame = bench_next_frame(window);
  if (const auto fade = motion::duration_ms(t.motion.reveal_fade_ms); fade && !bench_frame) {
    const auto& fades = page.fades();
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
                 .child(kit::surface(ui::div(), kit::chip_surface(t.color.text, 6))
                            .px(10)
                            .py(3)
                            .text_color(t.color.on_accent)
                            .child("Accept " + ui::key_text(*ui::Keystroke::parse("cmd-enter"))))
                 .child(ui::div().text_color(t.color.text).child("Reject")));
  }
  if (entry.status) el.child(ui::div().mt(6).font_weight(500).text_color(t.color.text).child(*entry.status));
  return ui::into_element(std::move(el));
}

}  // namespace pennet_editor::view
