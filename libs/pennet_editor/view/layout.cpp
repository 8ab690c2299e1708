// Block layout: the EditorElement's layout request and prepaint, the scroll anchor and caret reveal, and
// the layout of one row into shaped lines or a table grid.
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "base/unicode.h"
#include "base/utf8.h"
#include "pennet_doc/embed.h"
#include "pennet_editor/view.h"
#include "pennet_editor/view/motion.h"
#include "ui/window.h"

namespace pennet_editor::view {

namespace {

using pennet_doc::Block;
using pennet_doc::BlockKind;
using pennet_doc::Marker;
using pennet_doc::Projection;
using pennet_doc::SegmentKind;

// Rows more than this far below the top row are revealed by jumping to them, not by measuring the rows
// in between.
constexpr uint64_t kRevealJump = 200;
// How far the revealed caret row stays from the edges of the view.
constexpr float kRevealMargin = 40;

using motion::max_of;
using motion::min_of;
using motion::unit;
float finite_or_zero(float v) { return std::isfinite(v) ? v : 0; }

bool is_list_marker(const Marker& m) {
  return m.tag == Marker::Tag::Bullet || m.tag == Marker::Tag::Ordered || m.tag == Marker::Tag::Task;
}

// Wrapped line layouts into display lines stacked from y = 0; answers the height.
float stack_lines(const std::vector<ui::ShapedLinePtr>& layouts, float line_height, std::vector<Line>& out) {
  Offset start = 0;
  float y = 0;
  for (const auto& layout : layouts) {
    out.push_back(Line{layout, start, 0, 0, y});
    start += layout->len() + 1;
    y += float(layout->wrap_boundaries().size() + 1) * line_height;
  }
  return layouts.empty() ? line_height : y;
}

}  // namespace

float Shaped::total() const {
  return finite_or_zero(above) + finite_or_zero(model_height) + finite_or_zero(height) + finite_or_zero(below);
}

state::Selection Editor::reveal_selection() const { return doc.press().value_or(doc.selection()); }

// ---- One row

Shaped Editor::layout_block(uint64_t index, float column_width, ui::App& app) const {
  const auto tokens = tokens::current(app);
  const Tokens& t = *tokens;
  const base::Instant now = view::clock(app).now();
  const state::Selection sel = reveal_selection();

  Shaped out;
  out.row = doc.row(index);
  const Block* block = out.row.tag == state::DocRow::Tag::Block ? &doc.blocks()[out.row.block] : nullptr;
  // What the row reads of the note: through its block's last line.
  const std::string_view text = block ? doc.text_through_line(block->end) : std::string_view();
  if (block) {
    out.projection = pennet_doc::display::project(text, *block, reveal_for(*block, sel));
    out.block = *block;
  }

  // Size and line height by the kind of row.
  const bool table = block && block->kind == BlockKind::Table && out.projection.table;
  const bool heading = block && block->kind == BlockKind::Heading;
  const bool code_like =
      block && !table &&
      (block->kind == BlockKind::CodeBlock || block->kind == BlockKind::Raw || block->kind == BlockKind::Table);
  float size = t.text.body, factor = t.text.body_line;
  if (table) {
    size = t.text.table, factor = t.text.table_line;
  } else if (heading) {
    const float sizes[] = {t.text.h1, t.text.h2, t.text.h3, t.text.h4, t.text.h5, t.text.h6};
    size = sizes[std::clamp<int>(block->heading_level, 1, 6) - 1];
    factor = t.text.heading_line;
  } else if (code_like) {
    size = t.text.code, factor = t.text.code_line;
  }
  out.line_height = size * factor;

  // Space around the row.
  if (index > 0) {
    if (heading) {
      out.above = block->heading_level == 1   ? t.space.h1_above
                  : block->heading_level == 2 ? t.space.h2_above
                                              : t.space.heading_above;
    } else if (const Block* prev = block && block->list_depth > 0 ? previous_block(index) : nullptr;
               prev && prev->list_depth > 0 && (is_list_marker(block->marker) || is_list_marker(prev->marker))) {
      out.above = t.space.list_above;
    } else {
      out.above = t.space.block_above;
    }
  }
  if (code_like) {
    out.above += t.space.box_pad;
    out.below = t.space.box_pad;
  }
  if (block)
    out.indent = float(block->list_depth) * t.space.list_indent + float(block->quote_depth) * t.space.quote_indent;
  float wrap = column_width - out.indent;
  if (!(wrap > 40)) wrap = 40;

  // A paragraph that is one image of a 3D model reserves room for its view.
  if (block) {
    if (auto link = pennet_doc::embed::sole_image(text, *block); link && pennet_doc::embed::embed_kind(*link)) {
      out.model = model_path(*link, path);
      out.model_height = finite_or_zero(std::round(wrap / t.embed.aspect) + t.embed.caption_gap);
    }
  }

  RowFacts facts;
  facts.code_like = code_like;
  facts.heading = heading;
  facts.done_task = block && is_done_task(t, *block, sel.head);
  facts.tokens = &t;
  facts.mono = t.mono(app);
  const std::vector<DisplayMark> marks =
      block ? display_marks(agents, *block, out.projection) : std::vector<DisplayMark>{};
  ui::TextSystem& ts = ui::TextSystem::get();

  if (table) {
    const auto& part = *out.projection.table;
    const size_t columns = part.alignments.size();
    const float header_size = t.table.header_size;
    auto cell_text = [&](pennet_doc::CellRange c) {
      return std::string_view(out.projection.text).substr(c.start, c.end - c.start);
    };
    std::vector<float> widths(columns, 0);
    for (size_t r = 0; r < part.rows.size(); ++r) {
      for (size_t c = 0; c < part.rows[r].size() && c < columns; ++c) {
        const auto cell = part.rows[r][c];
        if (cell.start >= cell.end) continue;
        auto line = ts.shape_line(cell_text(cell), r == 0 ? header_size : size,
                                  cell_runs(out.projection, cell, r == 0, facts, marks));
        widths[c] = max_of(widths[c], line->width());
      }
    }
    float total = 0;
    for (auto& w : widths) {
      w = max_of(w + 2 * t.table.cell_x, t.table.cell_min);
      total += w;
    }
    if (total > wrap) {
      for (auto& w : widths) w = max_of(w * (wrap / total), t.table.cell_min);
    } else if (t.table.full_width && columns > 0) {
      widths[0] += wrap - total;
    }
    TableGrid grid;
    grid.columns.push_back(0);
    for (float w : widths) grid.columns.push_back(grid.columns.back() + w);
    grid.rows.push_back(0);
    for (size_t r = 0; r < part.rows.size(); ++r) {
      const float top = grid.rows.back();
      float row_height = out.line_height;
      for (size_t c = 0; c < part.rows[r].size() && c < columns; ++c) {
        const auto cell = part.rows[r][c];
        if (cell.start >= cell.end) continue;
        const float inner = widths[c] - 2 * t.table.cell_x;
        auto shaped = ts.shape_text(cell_text(cell), r == 0 ? header_size : size,
                                    cell_runs(out.projection, cell, r == 0, facts, marks), inner);
        if (!shaped || shaped->empty()) continue;
        const ui::ShapedLinePtr& layout = shaped->front();
        float offset = 0;
        if (layout->wrap_boundaries().empty()) {
          const float free = inner - min_of(layout->width(), wrap);
          const auto align = part.alignments[c];
          offset = align == pennet_doc::Align::Center ? free * 0.5f : align == pennet_doc::Align::Right ? free : 0;
          if (!(offset > 0)) offset = 0;
        }
        const float x = grid.columns[c];
        out.lines.push_back(Line{layout, cell.start, x + t.table.cell_x + offset, x, top + t.table.cell_y});
        row_height = max_of(row_height, float(layout->wrap_boundaries().size() + 1) * out.line_height);
      }
      grid.rows.push_back(top + row_height + 2 * t.table.cell_y);
    }
    out.height = grid.rows.back();
    out.grid = std::move(grid);
    return out;
  }

  // Runs: each segment's run, cut where agent marks and the IME marked range begin or end.
  std::vector<ui::TextRun> runs;
  std::optional<std::pair<Offset, Offset>> marked;
  if (block && doc.marked() && block->content_start <= doc.marked()->start && doc.marked()->start <= block->end)
    marked.emplace(display_start(out.projection, doc.marked()->start), display_end(out.projection, doc.marked()->end));
  for (const auto& seg : out.projection.segments) {
    ui::TextRun base_run = segment_run(seg.kind, facts);
    if (seg.kind.tag == SegmentKind::Tag::Mark) {
      const float f = motion::fade(fades, seg.source_start, false, now, t.motion.reveal_fade_ms);
      base_run.color.a = unit(base_run.color.a * f);
    }
    const Offset s = seg.display_start, e = seg.display_start + seg.length;
    std::vector<Offset> cuts{s, e};
    auto cut = [&](Offset p) {
      if (s < p && p < e) cuts.push_back(p);
    };
    for (const auto& m : marks) cut(m.start), cut(m.end);
    if (marked) cut(marked->first), cut(marked->second);
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
      ui::TextRun run = base_run;
      run.len = cuts[i + 1] - cuts[i];
      for (const auto& m : marks)
        if (m.start <= cuts[i] && cuts[i + 1] <= m.end) apply_mark(run, m, t);
      if (marked && marked->first <= cuts[i] && cuts[i + 1] <= marked->second)
        run.underline = ui::UnderlineStyle{t.color.text, t.text.underline, false};
      runs.push_back(std::move(run));
    }
  }
  if (runs.empty()) runs.push_back(segment_run(SegmentKind::text({}), facts));

  auto layouts = ts.shape_text(out.projection.text, size, runs, wrap);
  out.height = stack_lines(layouts ? *layouts : std::vector<ui::ShapedLinePtr>{}, out.line_height, out.lines);
  return out;
}

const pennet_doc::Block* Editor::previous_block(uint64_t index) const {
  // Only list items ask, so most rows cost one Document::row.
  const state::DocRow p = doc.row(index - 1);
  return p.tag == state::DocRow::Tag::Block ? &doc.blocks()[p.block] : nullptr;
}

float Editor::shaped_block(uint64_t row, float column_width, ui::App& app) {
  auto it = shaped.find(row);
  if (it == shaped.end()) it = shaped.emplace(row, layout_block(row, column_width, app)).first;
  return it->second.total();
}

// ---- The frame

void Editor::start_fades(const Tokens& t, base::Instant now) {
  const auto d = motion::duration_ms(t.motion.reveal_fade_ms);
  if (!d) {
    fades.clear();
    return;
  }
  const uint64_t remembered = std::exchange(layout_revision, doc.revision());
  // While the user types, marks that appear show at full strength; when only the caret moves they fade in.
  base::Instant start = now;
  if (doc.revision() != remembered) start = now.checked_sub(*d).value_or(now);
  auto old = std::move(fades);
  fades.clear();
  const state::Selection sel = reveal_selection();
  const auto index = doc.block_at(sel.head);
  if (!index) return;
  const Block& block = doc.blocks()[*index];
  const auto keep = [&](FadeKey key) {
    auto it = old.find(key);
    fades.emplace(key, it != old.end() ? it->second : start);
  };
  const std::string_view text = doc.text_through_line(block.end);
  const Projection p = pennet_doc::display::project(text, block, reveal_for(block, sel));
  for (const auto& seg : p.segments)
    if (seg.kind.tag == SegmentKind::Tag::Mark) keep({seg.source_start, false});
  if (auto label = marker_label(text, block, true); label && label->source) keep({block.line_start, true});
}

void Editor::reveal_caret(uint64_t count, float column, float visible, ui::App& app) {
  const uint64_t target = std::min(doc.row_of(doc.head()), count == 0 ? 0 : count - 1);
  const float h = shaped_block(target, column, app);
  if (!(h > visible - 2 * kRevealMargin)) {
    if (target < top_row || (target == top_row && top_dy > 0)) {
      top_row = target;
      top_dy = 0;
      scroll_delta -= kRevealMargin;
    } else if (target - top_row > kRevealJump) {
      top_row = target;
      top_dy = 0;
      scroll_delta -= max_of(0, visible - h - kRevealMargin);
    } else {
      float y = -top_dy;
      for (uint64_t i = top_row; i < target; ++i) y += shaped_block(i, column, app);
      const float bottom = y + h;
      if (bottom > visible - kRevealMargin) scroll_delta += bottom - (visible - kRevealMargin);
    }
    return;
  }
  // A row taller than the view less both margins cannot sit between them: keeping its top or its bottom in
  // view would flip between the two on every keystroke. Keep the caret's own visual line in view instead.
  float y = 0;
  if (target < top_row || target - top_row > kRevealJump) {
    top_row = target;
    top_dy = 0;
  } else {
    y = -top_dy;
    for (uint64_t i = top_row; i < target; ++i) y += shaped_block(i, column, app);
  }
  const Shaped& s = shaped.at(target);
  const float line_top = y + finite_or_zero(s.above) + finite_or_zero(s.model_height) +
                         finite_or_zero(caret_point(s.projection, s.lines, s.line_height, doc.head()).y);
  const float line_bottom = line_top + finite_or_zero(s.line_height);
  if (line_top < kRevealMargin) scroll_delta -= kRevealMargin - line_top;
  else if (line_bottom > visible - kRevealMargin) scroll_delta += line_bottom - (visible - kRevealMargin);
}

void Editor::scroll(uint64_t count, float column, ui::App& app) {
  float v = top_dy + scroll_delta;
  scroll_delta = 0;
  if (!std::isfinite(v)) v = 0;
  // Each step moves one row; it never turns back, so twice the row count bounds the walk.
  for (uint64_t steps = 0; steps <= 2 * count + 1; ++steps) {
    if (v < 0) {
      if (top_row == 0) {
        v = 0;
        break;
      }
      --top_row;
      v += shaped_block(top_row, column, app);
      continue;
    }
    const float hh = shaped_block(top_row, column, app);
    if (v >= hh && top_row + 1 < count) {
      ++top_row;
      v -= hh;
    } else {
      v = min_of(v, max_of(hh, 0));
      break;
    }
  }
  top_dy = v;
}

Prepainted Editor::prepaint_blocks(ui::Bounds bounds, ui::App& app) {
  bench_step(app);
  shaped.clear();
  const auto tokens = tokens::current(app);
  const Tokens& t = *tokens;
  const base::Instant now = view::clock(app).now();

  if (!caret_mark || caret_mark->anchor != doc.anchor() || caret_mark->head != doc.head() ||
      caret_mark->revision != doc.revision())
    caret_mark = CaretMark{doc.anchor(), doc.head(), doc.revision(), now};
  start_fades(t, now);

  // The text column and the room for margin notes are centred together.
  const float width = bounds.size.width;
  float column = min_of(t.page.column, width - 2 * t.page.side);
  if (!(column > 120)) column = 120;
  const float margin = agents.present().empty() ? 0 : t.page.margin;
  float left = (width - column - margin) * 0.5f;
  if (!(left >= t.page.side)) left = max_of(t.page.side, left);
  const float column_left = bounds.left() + left;

  const uint64_t count = doc.blocks().size() + doc.blanks().size() + (doc.has_caret_row() ? 1 : 0);
  if (top_row >= count) {
    top_row = count == 0 ? 0 : count - 1;
    top_dy = 0;
  }
  if (reveal) {
    reveal = false;
    reveal_caret(count, column, bounds.size.height - t.page.top, app);
  }
  scroll(count, column, app);

  Prepainted out;
  out.column = ui::bounds(column_left, bounds.top(), column, bounds.size.height);
  float y = bounds.top() + t.page.top - top_dy;
  if (!std::isfinite(y)) y = bounds.top();
  uint64_t row = top_row;
  if (row > 0) {
    --row;
    y -= shaped_block(row, column, app);
  }
  const auto& models = services(app).models;
  int below = 0;
  for (; row < count && below < 2; ++row) {
    auto node = shaped.extract(row);
    Shaped s = node ? std::move(node.mapped()) : layout_block(row, column, app);
    if (s.model && models) views.load(*s.model, *models);
    Geometry g;
    const float x0 = column_left + s.indent;
    g.origin = {x0, y + s.above + s.model_height};
    g.model_box = ui::bounds(x0, y + s.above, column - s.indent, s.model_height - t.embed.caption_gap);
    g.bottom = y + s.total();
    g.line_height = s.line_height;
    g.height = s.height;
    static_cast<RowLayout&>(g) = std::move(static_cast<RowLayout&>(s));
    y = g.bottom;
    if (g.bottom > bounds.bottom()) ++below;
    out.rows.push_back(std::move(g));
  }
  return out;
}

// ---- The element

ui::LayoutId EditorElement::request_layout(ui::Window& window) {
  ui::Style style;
  style.width = ui::Length::full();
  style.height = ui::Length::full();
  return window.request_layout(style, {});
}

void EditorElement::prepaint(ui::Bounds bounds, ui::Window& window) {
  editor_.update([&](Editor& editor, ui::Context<Editor>& cx) { state_ = editor.prepaint_blocks(bounds, cx.app()); });
  (void)window;
}

}  // namespace pennet_editor::view
