// Painting: the EditorElement's paint phase draws the frame's rows (block boxes, bars, tables, run
// backgrounds, find hits, the selection, text, rules, markers and carets), then the 3D embeds, then hands
// the frame to the overlay step. Also the queries on a laid-out row that painting and hit tests share.
//
// One row can be a whole 8 MiB code block: everything drawn per visual line visits only the lines that
// meet the clip.
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "base/utf8.h"
#include "pennet_editor/view.h"
#include "pennet_editor/view/motion.h"
#include "ui/window.h"

namespace pennet_editor::view {

namespace {

using motion::max_of;
using motion::unit;
using pennet_doc::BlockKind;
using pennet_doc::Marker;
using Tag = state::DocRow::Tag;

// Where a row stands for selection gaps: a block row's content start, a blank row's start, the caret
// row's offset; none for a block row without its copy.
std::optional<Offset> row_start(const PlacedRow& g) {
  switch (g.row.tag) {
    case Tag::Block:
      if (g.block) return g.block->content_start;
      return std::nullopt;
    case Tag::Blank: return g.row.start;
    case Tag::Caret: return g.row.caret;
  }
  return std::nullopt;
}

// The lines of a row that can meet the clip vertically, as an index range. Lines are stacked top to
// bottom (table cells row by row), so only the last group of lines starting at or above the clip's top
// can reach into it.
std::pair<size_t, size_t> lines_in(const PlacedRow& g, const ui::Bounds& clip) {
  const auto& lines = g.lines;
  if (!(g.line_height > 0)) return {0, lines.size()};
  const float top = clip.top() - g.origin.y, bottom = clip.bottom() - g.origin.y;
  size_t first = size_t(std::partition_point(lines.begin(), lines.end(), [&](const Line& l) { return l.y <= top; }) -
                        lines.begin());
  if (first > 0) {
    const float y = lines[--first].y;
    while (first > 0 && lines[first - 1].y == y) --first;
  }
  const size_t last = size_t(
      std::partition_point(lines.begin(), lines.end(), [&](const Line& l) { return l.y < bottom; }) - lines.begin());
  return {first, std::max(first, last)};
}

ui::ShapedLinePtr shape_single(std::string_view text, const std::string& family, float size, int weight,
                               ui::Hsla color) {
  ui::TextRun run;
  run.len = text.size();
  run.font = ui::Font{family, weight, false};
  run.color = color;
  return ui::TextSystem::get().shape_line(text, size, {run});
}

// What the rows of one frame are painted with, gathered before the row loop so that it reads no Editor
// state.
struct Frame {
  Frame(ui::Window& w, const Tokens& tokens, std::string mono_family, ui::Bounds column)
      : window(w), t(tokens), mono(std::move(mono_family)), left(column.left()), right(column.right()) {}

  ui::Window& window;
  const Tokens& t;
  std::string mono;
  ui::Bounds clip;
  float left = 0;
  float right = 0;
  Offset sel_start = 0;
  Offset sel_end = 0;
  Offset head = 0;
  Offset reveal_caret = 0;
  bool caret_on = false;
  std::vector<AgentRail> rails;
  std::vector<AgentCaret> carets;
  std::vector<pennet_doc::Range> hits;
  std::optional<uint64_t> current;
  std::vector<std::pair<pennet_doc::Range, float>> changed;  // ascending, with the alpha of this frame
  std::vector<std::optional<MarkerLabel>> labels;            // per row
  std::vector<float> label_fades;                            // per row

  void quad(const ui::Quad& q) const { window.paint_quad(q); }
  void rects(const std::vector<ui::Bounds>& rs, ui::Hsla color) const {
    for (const auto& r : rs) quad(ui::fill(r, color));
  }
  // A caret of the row's line height at an offset the row holds.
  void caret(const PlacedRow& g, Offset offset, ui::Hsla color) const {
    const ui::Point p = g.point_of(offset);
    const float lh = g.line_height;
    quad(ui::fill(
        ui::bounds(p.x - t.caret.nudge, p.y + (1 - t.caret.height) * 0.5f * lh, t.caret.width, t.caret.height * lh),
        color));
  }
};

bool is_box(const PlacedRow& g) {
  const BlockKind k = g.block->kind;
  return k == BlockKind::CodeBlock || k == BlockKind::Raw || (k == BlockKind::Table && !g.grid);
}

// Steps e to i: table fill, rules, outline and the focus ring of the caret's cell.
void paint_table(const Frame& f, const PlacedRow& g) {
  const Tokens& t = f.t;
  const auto& cols = g.grid->columns;
  const auto& rows = g.grid->rows;
  const float x0 = g.origin.x, y0 = g.origin.y, W = cols.back(), H = rows.back();
  const ui::Corners radii = ui::Corners::all(t.table.radius);
  if (t.table.fill) {
    f.quad(ui::fill(ui::bounds(x0, y0, W, H), t.color.panel, radii));
  } else if (rows.size() >= 2) {
    f.quad(ui::fill(ui::bounds(x0, y0, W, rows[1]), t.color.panel, {t.table.radius, t.table.radius, 0, 0}));
  }
  if (rows.size() > 2) {
    f.quad(ui::fill(ui::bounds(x0, y0 + rows[1], W, t.table.rule), t.color.line));
    if (t.table.row_rules)
      for (size_t k = 2; k + 2 <= rows.size(); ++k)
        f.quad(ui::fill(ui::bounds(x0, y0 + rows[k], W, t.table.rule), t.color.line));
  }
  if (t.table.column_rules)
    for (size_t k = 1; k + 2 <= cols.size(); ++k)
      f.quad(ui::fill(ui::bounds(x0 + cols[k], y0, t.table.rule, H), t.color.line));
  if (!t.table.fill) f.quad(ui::outline(ui::bounds(x0, y0, W, H), t.color.line, 1, radii));
  if (g.projection.table && g.projection.table->active_cell) {
    const auto [r, c] = *g.projection.table->active_cell;
    if (c + 1 < cols.size() && r + 1 < rows.size()) {
      const auto cell = ui::Bounds::from_corners({x0 + cols[c], y0 + rows[r]}, {x0 + cols[c + 1], y0 + rows[r + 1]});
      f.quad(ui::outline(cell, t.color.focus, t.table.focus, ui::Corners::all(t.table.focus_radius)));
    }
  }
}

// Whether two display positions lie in one cell of the table.
bool in_one_cell(const pennet_doc::TableLayout& table, Offset a, Offset b) {
  for (const auto& row : table.rows)
    for (const auto& cell : row)
      if (cell.start <= a && a <= cell.end && cell.start <= b && b <= cell.end) return true;
  return false;
}

// Steps l and m: the selection over rows without text, the gap down to the next row, and in a block.
void paint_selection(const Frame& f, const PlacedRow& g, const PlacedRow* next) {
  const Tokens& t = f.t;
  const Offset lo = f.sel_start, hi = f.sel_end;
  if (g.row.tag != Tag::Block) {
    const Offset at = *row_start(g);
    if (lo <= at && at < hi)
      f.quad(ui::fill(ui::bounds(g.origin.x, g.origin.y, f.right - g.origin.x, g.line_height), t.color.selection));
  }
  if (next) {
    const auto a = row_start(g), b = row_start(*next);
    if (a && b && lo < *b && *b < hi && *a < hi) {
      const float x = max_of(g.origin.x, next->origin.x);
      const float y = g.origin.y + (g.row.tag == Tag::Block ? g.height : g.line_height);
      f.quad(ui::fill(ui::bounds(x, y, f.right - x, next->origin.y - y), t.color.selection));
    }
  }
  if (!g.block) return;
  const Offset cs = g.block->content_start, end = g.block->end;
  if (g.grid && lo < end && cs < hi) {
    const auto& table = g.projection.table;
    if (!table || !in_one_cell(*table, display_end(g.projection, lo), display_end(g.projection, hi))) {
      const float W = g.grid->columns.empty() ? 0 : g.grid->columns.back();
      const float H = g.grid->rows.empty() ? 0 : g.grid->rows.back();
      f.quad(ui::fill(ui::bounds(g.origin.x, g.origin.y, W, H), t.color.selection, ui::Corners::all(t.table.radius)));
      return;
    }
  }
  if (lo == hi) return;
  const Offset a = std::max(lo, cs), b = std::min(hi, end);
  if ((end < hi && lo <= end) || (end >= hi && a < b))
    f.rects(g.range_rects(a, b, hi > end, f.right, f.clip), t.color.selection);
}

// Step p: a task's box, or the marker label right-aligned before the text.
void paint_marker(const Frame& f, const PlacedRow& g, size_t i) {
  const Tokens& t = f.t;
  const Marker& m = g.block->marker;
  const float lh = g.line_height;
  if (m.tag == Marker::Tag::Task) {
    const float s = t.task.size;
    const float x = g.origin.x - t.task.offset, y = g.origin.y + (lh - s) * 0.5f;
    const auto box = ui::bounds(x, y, s, s);
    const ui::Corners radii = ui::Corners::all(t.task.radius);
    if (m.checked) {
      f.quad(ui::fill(box, t.color.accent, radii));
      const auto tick = shape_single("\u2713", f.mono, t.task.tick, 400, t.color.on_accent);
      ui::paint_line(f.window, tick, {x + (s - tick->width()) * 0.5f, y}, s);
    } else {
      f.quad(ui::outline(box, t.color.muted, 1, radii));
    }
    return;
  }
  const auto& label = f.labels[i];
  if (!label) return;
  const ui::Hsla color =
      label->source ? t.color.muted.with_alpha(t.color.muted.a * unit(f.label_fades[i] * t.color.marker_opacity))
                    : t.color.text;
  const auto line = label->gutter ? shape_single(label->text, f.mono, t.gutter.mono, 400, color)
                                  : shape_single(label->text, t.font.body, t.text.body, 400, color);
  ui::paint_line(f.window, line, {g.origin.x - line->width() - t.gutter.gap, g.origin.y}, lh);
}

void paint_row(const Frame& f, const std::vector<PlacedRow>& rows, size_t i) {
  const Tokens& t = f.t;
  const PlacedRow& g = rows[i];
  const PlacedRow* next = i + 1 < rows.size() ? &rows[i + 1] : nullptr;
  const float lh = g.line_height;
  const auto* block = g.block ? &*g.block : nullptr;

  if (block) {
    // a. The box of code-like rows.
    if (is_box(g)) {
      const float x = g.origin.x - t.code.inset;
      f.quad(ui::fill(ui::bounds(x, g.origin.y - t.space.box_pad, f.right - x, g.height + 2 * t.space.box_pad),
                      t.color.panel, ui::Corners::all(t.code.radius)));
    }
    // b. Agent rails.
    for (const auto& rail : f.rails) {
      if (!(rail.start < block->end && block->content_start < rail.end)) continue;
      const bool on_next =
          next && next->block && rail.start < next->block->end && next->block->content_start < rail.end;
      const float bottom = on_next ? next->origin.y : g.origin.y + g.height;
      const ui::Hsla color = agent_color(t, rail.agent);
      if (!rail.waiting) {
        f.quad(
            ui::fill(ui::bounds(f.left - t.agents.rail_offset, g.origin.y, t.agents.rail, bottom - g.origin.y), color));
        continue;
      }
      // Dots every 5 px, from the first one that can meet the clip to the last above both ends.
      float y = g.origin.y;
      if (f.clip.top() > y + 5) y += std::floor((f.clip.top() - y) / 5 - 1) * 5;
      for (; y < bottom && y <= f.clip.bottom(); y += 5)
        f.quad(ui::fill(ui::bounds(f.left - t.agents.waiting_offset, y, t.agents.rail, t.agents.rail), color));
    }
    // c. Changed-line bars.
    const auto first = std::partition_point(f.changed.begin(), f.changed.end(),
                                            [&](const auto& c) { return c.first.end < block->line_start; });
    for (auto it = first; it != f.changed.end() && it->first.start <= block->end; ++it) {
      if (!(it->second > 0)) continue;
      f.quad(ui::fill(ui::bounds(f.left - t.agents.rail_offset, g.origin.y, t.agents.rail, g.height),
                      t.color.changed.fade(std::min(it->second, 1.f))));
    }
    // d. Quote bars.
    for (uint64_t q = 0; q < block->quote_depth; ++q)
      f.quad(ui::fill(ui::bounds(f.left + float(q) * t.space.quote_indent +
                                     float(block->list_depth) * t.space.list_indent + t.quote.bar_offset,
                                 g.origin.y, t.quote.bar, g.height),
                      t.color.line));
    // e to i. Tables.
    if (g.grid && !g.grid->columns.empty() && !g.grid->rows.empty()) paint_table(f, g);
  }

  const auto [from, to] = lines_in(g, f.clip);
  // j. Run backgrounds.
  for (size_t k = from; k < to; ++k)
    ui::paint_line_background(f.window, g.lines[k].layout, g.origin + ui::Point{g.lines[k].x, g.lines[k].y}, lh);
  // k. Find hits, each part clipped to the block.
  if (block && !f.hits.empty()) {
    const Offset cs = block->content_start, end = block->end;
    auto it =
        std::partition_point(f.hits.begin(), f.hits.end(), [&](const pennet_doc::Range& h) { return h.end <= cs; });
    for (; it != f.hits.end() && it->start < end; ++it) {
      const bool current = f.current && *f.current == uint64_t(it - f.hits.begin());
      f.rects(g.range_rects(std::max(it->start, cs), std::min(it->end, end), false, f.right, f.clip),
              current ? t.color.found_current : t.color.found);
    }
  }
  // l, m. The selection.
  paint_selection(f, g, next);
  // n. Text.
  for (size_t k = from; k < to; ++k)
    ui::paint_line(f.window, g.lines[k].layout, g.origin + ui::Point{g.lines[k].x, g.lines[k].y}, lh);
  if (block) {
    // o. A rule shows its line unless the caret is in it (then its source shows).
    const bool active = block->content_start <= f.reveal_caret && f.reveal_caret <= block->end;
    if (block->kind == BlockKind::Rule && !active)
      f.quad(ui::fill(ui::bounds(g.origin.x, g.origin.y + lh * 0.5f, f.right - g.origin.x, t.rule.thickness),
                      t.color.line));
    // p. The marker.
    paint_marker(f, g, i);
  }
  // q, r. Agent carets, then the caret.
  for (const auto& c : f.carets)
    if (g.holds(c.offset)) f.caret(g, c.offset, agent_color(t, c.agent));
  if (f.caret_on && g.holds(f.head)) f.caret(g, f.head, t.color.accent);
}

}  // namespace

// ---- Queries on a laid-out row

bool PlacedRow::holds(Offset offset) const {
  switch (row.tag) {
    case Tag::Block: return block && block->content_start <= offset && offset <= block->end;
    case Tag::Blank: return row.start <= offset && offset <= row.end;
    case Tag::Caret: return offset == row.caret;
  }
  return false;
}

ui::Point PlacedRow::point_of(Offset offset) const {
  if (row.tag != Tag::Block || !block || lines.empty()) return origin;
  return origin + caret_point(projection, lines, line_height, offset);
}

std::vector<ui::Bounds> PlacedRow::range_rects(Offset start, Offset end, bool extend, float right,
                                               std::optional<ui::Bounds> clip) const {
  end = std::max(end, start);
  const ui::Point p = origin + display_point(lines, line_height, display_end(projection, start));
  const ui::Point q = origin + display_point(lines, line_height, display_end(projection, end));
  std::vector<ui::Bounds> out;
  if (p.y > q.y + 0.5f) return out;
  const float lh = line_height;
  float y = p.y;
  uint64_t line = 0;
  // Lines wholly above the clip, and before the end's line, are stepped over at once.
  if (clip && lh > 0) {
    const float skip = std::floor((std::min(clip->top(), q.y) - y) / lh) - 1;
    if (skip >= 1 && skip < 1e15f) {
      y += skip * lh;
      line = uint64_t(skip);
    }
  }
  // A line height that does not move y down (0, negative, NaN, or too small to count) would stack
  // rectangles forever: then the row's visual lines bound the walk.
  std::optional<uint64_t> limit;
  for (;; ++line) {
    if (clip && y > clip->bottom()) break;
    const float y1 = y + lh;
    if (!(y1 > y) && !limit) {
      uint64_t visual = 0;
      for (const Line& l : lines) visual += l.layout ? l.layout->sub_line_count() : 1;
      limit = std::max<uint64_t>(visual, 1);
    }
    if (limit && line >= *limit) break;
    const bool last = y1 > q.y + 0.5f;
    const float x0 = line == 0 ? p.x : origin.x;
    const float x1 = last && !extend ? q.x : right;
    if (x1 > x0) out.push_back(ui::bounds(x0, y, x1 - x0, y1 - y));
    if (last) break;
    y = y1;
  }
  return out;
}

// ---- The paint phase

bool Editor::focused(const ui::Window& window) const { return window.is_focused(focus); }

void EditorElement::paint(ui::Bounds bounds, ui::Window& window) {
  ui::App& app = window.app();
  const auto tokens = tokens::current(app);
  const Tokens& t = *tokens;
  const base::Instant now = view::clock(app).now();
  const Editor& e = editor_.read();
  const auto& rows = state_.rows;

  Frame f(window, t, t.mono(app), state_.column);
  const bool focused = e.focused(window);
  if (focused) {
    const auto blink =
        motion::caret_visible(e.page.caret_mark() ? std::optional(e.page.caret_mark()->at) : std::nullopt, now,
                              t.motion.caret_blink_ms, t.motion.caret_hold_ms);
    f.caret_on = !blink.next || blink.visible;
  }
  const state::Selection sel = e.doc.selection();
  f.sel_start = std::min(sel.anchor, sel.head);
  f.sel_end = std::max(sel.anchor, sel.head);
  f.head = sel.head;
  f.reveal_caret = e.reveal_selection().head;
  for (const PlacedRow& g : rows) {
    if (!g.block) {
      f.labels.emplace_back();
      f.label_fades.push_back(1);
      continue;
    }
    const bool active = g.block->content_start <= f.reveal_caret && f.reveal_caret <= g.block->end;
    f.labels.push_back(marker_label(e.doc.text_through_line(g.block->end), *g.block, active));
    f.label_fades.push_back(motion::fade(e.page.fades(), g.block->line_start, true, now, t.motion.reveal_fade_ms));
  }
  f.rails = e.agents.rails();
  f.carets = e.agents.carets();
  if (e.find_bar.is_open()) {
    f.hits = e.find_bar.hits();
    f.current = e.find_bar.current();
  }
  f.changed.reserve(e.page.changed_lines().size());
  for (const auto& c : e.page.changed_lines()) f.changed.emplace_back(c.range, motion::changed_alpha(c.start, now));

  // The editor takes typing and the input method's questions for this frame while the page is focused.
  if (focused) window.handle_input(e.focus, input_handler(editor_), bounds);
  window.with_content_mask(bounds, [&] {
    f.clip = window.content_mask();
    for (size_t i = 0; i < rows.size(); ++i) paint_row(f, rows, i);
  });
  editor_.update([&](Editor& ed, ui::Context<Editor>&) { ed.paint_viewports(window, bounds, state_.rows, t); });
  editor_.update([&](Editor& ed, ui::Context<Editor>& cx) {
    ed.place_overlays(std::move(state_.rows), bounds, state_.column, focused, t, window, cx);
  });
}

void Editor::paint_viewports(ui::Window& window, ui::Bounds bounds, const std::vector<PlacedRow>& rows,
                             const Tokens& t) {
  window.with_content_mask(bounds, [&] {
    for (const PlacedRow& g : rows) {
      if (!g.model) continue;
      const ui::Bounds& box = g.model_box;
      if (box.bottom() < bounds.top() || box.top() > bounds.bottom()) continue;
      window.paint_quad(ui::fill(box, t.color.panel, ui::Corners::all(t.embed.radius)));
      ModelView* const view = views.find(*g.model);
      if (view == nullptr) continue;
      if (const auto error = view->error()) {
        const std::string name = base::utf8::decode_lossy(std::filesystem::path(*g.model).filename().native());
        const auto line =
            shape_single("Can't show " + name + ": " + *error, t.font.body, t.embed.message, 400, t.color.muted);
        ui::paint_line(window, line,
                       {box.left() + (box.size.width - line->width()) * 0.5f,
                        box.top() + box.size.height * 0.5f - t.embed.message_line * 0.5f},
                       t.embed.message_line);
      } else {
        view->paint(box, window, t.embed.radius);
      }
    }
  });
}

}  // namespace pennet_editor::view
