// Block layout: the EditorElement's layout request and prepaint, the scroll anchor and caret reveal, and
// the layout of one row into shaped lines or a table grid.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>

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

using motion::max_of;
using motion::min_of;
using motion::unit;
// Turns NaN and infinities into 0, so that one bad measurement does not spread through the sums
// that place the rows below.
float finite_or_zero(float v) { return std::isfinite(v) ? v : 0; }

bool is_list_marker(const Marker& m) {
  return m.tag == Marker::Tag::Bullet || m.tag == Marker::Tag::Ordered || m.tag == Marker::Tag::Task;
}

// Wrapped line layouts into display lines stacked from y = 0; answers the height.
float stack_lines(const std::vector<ui::ShapedLinePtr>& layouts, float line_height, std::vector<Line>& out) {
  // Offset of the line in the display text. The + 1 below steps over the newline between two
  // lines: for "ab\ncde" the starts are 0 and 3.
  Offset start = 0;
  float y = 0;
  for (const auto& layout : layouts) {
    out.push_back(Line{layout, start, 0, 0, y});
    start += layout->len() + 1;
    // A line with n wrap boundaries covers n + 1 visual lines: with 2 boundaries and a line height
    // of 20, the next line starts 60 lower.
    y += float(layout->wrap_boundaries().size() + 1) * line_height;
  }
  // With nothing shaped, the row still takes one line height, so an empty row does not collapse.
  return layouts.empty() ? line_height : y;
}

}  // namespace

// The parts are checked one by one, so a NaN in one loses that part alone: above NaN, height 40
// and below 6 give 46. The frame advances from row to row by this sum.
float Shaped::total() const {
  return finite_or_zero(above) + finite_or_zero(model_height) + finite_or_zero(height) + finite_or_zero(below);
}

// The selection held by a press wins over the document's own. Layout, the layout key and the fades
// all ask here, so they agree on which markup is revealed; reading doc.selection() directly in one
// of them would break that.
state::Selection Editor::reveal_selection() const { return doc.press().value_or(doc.selection()); }

// ---- One row, step by step

namespace {

// What kind of row a block makes, for its size, spacing and runs.
struct RowKind {
  // Set when the projection has a table part too, not from the block's kind alone; layout_table
  // dereferences that part.
  bool table = false;
  bool heading = false;
  bool code_like = false;
};

// A null block leaves all three flags false, and the row is then sized as body text.
RowKind row_kind(const Block* block, const Projection& projection) {
  RowKind k;
  k.table = block && block->kind == BlockKind::Table && projection.table;
  k.heading = block && block->kind == BlockKind::Heading;
  // A Table block whose projection has no table part lands here and is laid out as code-like text.
  // Excluding k.table keeps the two flags from both being set.
  k.code_like =
      block && !k.table &&
      (block->kind == BlockKind::CodeBlock || block->kind == BlockKind::Raw || block->kind == BlockKind::Table);
  return k;
}

// The row's text size (answered), and its line height, the space around it and its indent in `out`; `previous` is asked
// only for list items.
float size_row(Shaped& out, const RowKind& k, const Tokens& t, const Block* block, uint64_t index,
               const std::function<const Block*()>& previous) {
  float size = t.text.body, factor = t.text.body_line;
  if (k.table) {
    size = t.text.table, factor = t.text.table_line;
  } else if (k.heading) {
    const float sizes[] = {t.text.h1, t.text.h2, t.text.h3, t.text.h4, t.text.h5, t.text.h6};
    // The clamp keeps the array index in range: level 0 uses the h1 size and level 9 the h6 size.
    size = sizes[std::clamp<int>(block->heading_level, 1, 6) - 1];
    factor = t.text.heading_line;
  } else if (k.code_like) {
    size = t.text.code, factor = t.text.code_line;
  }
  out.line_height = size * factor;

  // The first row gets no gap above. The test also guards previous(), which looks up index - 1 and
  // would wrap around at 0.
  if (index > 0) {
    if (k.heading) {
      out.above = block->heading_level == 1   ? t.space.h1_above
                  : block->heading_level == 2 ? t.space.h2_above
                                              : t.space.heading_above;
    } else if (const Block* prev = block && block->list_depth > 0 ? previous() : nullptr;
               prev && prev->list_depth > 0 && (is_list_marker(block->marker) || is_list_marker(prev->marker))) {
      // The tighter list gap needs both rows to be inside a list and at least one of them to carry
      // a list marker. Two unmarked paragraphs in the same item therefore get the ordinary block
      // gap.
      out.above = t.space.list_above;
    } else {
      out.above = t.space.block_above;
    }
  }
  // The box padding is added to the gap instead of replacing it: a gap of 12 and a padding of 8
  // give 20 above and 8 below. A code-like first row has the padding alone.
  if (k.code_like) {
    out.above += t.space.box_pad;
    out.below = t.space.box_pad;
  }
  if (block)
    out.indent = float(block->list_depth) * t.space.list_indent + float(block->quote_depth) * t.space.quote_indent;
  return size;
}

// A table: column widths from every cell's single-line width, shrunk to the wrap width (or the first
// column widened to it for full-width tables), then each cell wrapped in its column and the row heights.
void layout_table(Shaped& out, const Tokens& t, float size, float wrap, const RowFacts& facts,
                  const std::vector<DisplayMark>& marks) {
  ui::TextSystem& ts = ui::TextSystem::get();
  // Valid because layout_block comes here only when RowKind::table is set. Row 0 is the header and
  // takes the header size in both passes below.
  const auto& part = *out.projection.table;
  const size_t columns = part.alignments.size();
  const float header_size = t.table.header_size;
  auto cell_text = [&](pennet_doc::CellRange c) {
    return std::string_view(out.projection.text).substr(c.start, c.end - c.start);
  };
  // First pass: natural widths, with no wrapping. The alignments fix the number of columns, so
  // cells beyond it in a longer row are not shown, and a column of empty cells falls back to
  // cell_min.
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
    // Padding counts on both sides: text 30 wide with cell_x 8 needs 46.
    w = max_of(w + 2 * t.table.cell_x, t.table.cell_min);
    total += w;
  }
  if (total > wrap) {
    // Columns shrink in proportion but not below cell_min, so the table can stay wider than the
    // wrap width. With wrap 300 and cell_min 120, widths 400 and 200 become 200 and 120, 320 in
    // all.
    for (auto& w : widths) w = max_of(w * (wrap / total), t.table.cell_min);
  } else if (t.table.full_width && columns > 0) {
    widths[0] += wrap - total;
  }
  // The grid stores edges, not sizes, starting from 0: widths 100 and 50 give column edges 0, 100
  // and 150. The row edges are built the same way below.
  TableGrid grid;
  grid.columns.push_back(0);
  for (float w : widths) grid.columns.push_back(grid.columns.back() + w);
  grid.rows.push_back(0);
  for (size_t r = 0; r < part.rows.size(); ++r) {
    const float top = grid.rows.back();
    // Starting from one line keeps a row of empty cells from collapsing to its padding.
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
      // Alignment moves unwrapped text only. With 100 free inside the padding and text 60 wide,
      // the offset is 20 when centred and 40 when right-aligned.
      if (layout->wrap_boundaries().empty()) {
        const float free = inner - min_of(layout->width(), wrap);
        const auto align = part.alignments[c];
        offset = align == pennet_doc::Align::Center ? free * 0.5f : align == pennet_doc::Align::Right ? free : 0;
        // Written as a negated comparison so that NaN becomes 0 along with negative offsets, which
        // arise when the text is wider than the cell.
        if (!(offset > 0)) offset = 0;
      }
      const float x = grid.columns[c];
      // cell.start ties the line back to its place in the display text. The first x includes the
      // padding and alignment offset, while the second is the column's plain left edge.
      out.lines.push_back(Line{layout, cell.start, x + t.table.cell_x + offset, x, top + t.table.cell_y});
      row_height = max_of(row_height, float(layout->wrap_boundaries().size() + 1) * out.line_height);
    }
    // The tallest cell sets the row: two visual lines of 20 with cell_y 6 make it 52 high.
    grid.rows.push_back(top + row_height + 2 * t.table.cell_y);
  }
  out.height = grid.rows.back();
  out.grid = std::move(grid);
}

// The text's runs: each segment's run (marks faded in by their reveal fade), cut where agent marks and the
// IME marked range begin or end.
std::vector<ui::TextRun> text_runs(const Projection& projection, const RowFacts& facts,
                                   const std::vector<DisplayMark>& marks,
                                   const std::optional<std::pair<Offset, Offset>>& marked,
                                   const std::map<FadeKey, base::Instant>& fades, base::Instant now) {
  const Tokens& t = *facts.tokens;
  std::vector<ui::TextRun> runs;
  for (const auto& seg : projection.segments) {
    ui::TextRun base_run = segment_run(seg.kind, facts);
    if (seg.kind.tag == SegmentKind::Tag::Mark) {
      // Fades are keyed by the segment's source offset, and the factor scales the colour's own
      // alpha, so a translucent mark ends at its usual strength, not at full opacity.
      const float f = motion::fade(fades, seg.source_start, false, now, t.motion.reveal_fade_ms);
      base_run.color.a = unit(base_run.color.a * f);
    }
    const Offset s = seg.display_start, e = seg.display_start + seg.length;
    // A segment over 0 to 10 with an agent mark over 4 to 7 gets the cuts 0, 4, 7, 10, and so runs
    // of length 4, 3 and 3.
    std::vector<Offset> cuts{s, e};
    auto cut = [&](Offset p) {
      // Strictly inside only: a mark that starts before the segment or ends after it adds no cut,
      // and the runs never reach past the segment.
      if (s < p && p < e) cuts.push_back(p);
    };
    for (const auto& m : marks) cut(m.start), cut(m.end);
    if (marked) cut(marked->first), cut(marked->second);
    std::sort(cuts.begin(), cuts.end());
    // Removing duplicates, which needs the sort first, prevents zero-length runs where two marks
    // share an edge. An empty segment is left with a single cut and so makes no run.
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
      ui::TextRun run = base_run;
      run.len = cuts[i + 1] - cuts[i];
      // Containment is enough of a test, because mark edges inside the segment are cuts: a piece
      // lies wholly inside a mark or wholly outside it. Overlapping marks are applied in vector
      // order.
      for (const auto& m : marks)
        if (m.start <= cuts[i] && cuts[i + 1] <= m.end) apply_mark(run, m, t);
      // Comes after the marks, so the IME underline replaces any underline already on the run.
      if (marked && marked->first <= cuts[i] && cuts[i + 1] <= marked->second)
        run.underline = ui::UnderlineStyle{t.color.text, t.text.underline, false};
      runs.push_back(std::move(run));
    }
  }
  // Empty text still gets one run, which carries a font for the shaper.
  if (runs.empty()) runs.push_back(segment_run(SegmentKind::text({}), facts));
  return runs;
}

// What shaping the lines of a long block needs; the width of a byte is estimated from ten digits in the
// first run's font (exact for monospaced ASCII).
LineIndex index_of(std::vector<ui::TextRun> runs, float size, float wrap) {
  LineIndex index;
  Offset end = 0;
  // Running totals: run lengths 4, 3 and 3 are stored as the ends 4, 7 and 10.
  for (const auto& r : runs) index.run_ends.push_back(end += r.len);
  if (!runs.empty()) {
    ui::TextRun sample = runs.front();
    // The run length has to match the ten digits shaped below. If shaping fails, the advance keeps
    // its default.
    sample.len = 10;
    sample.background.reset();
    if (const auto line = ui::TextSystem::get().shape_line("0000000000", size, {sample}))
      index.advance = line->width() / 10;
  }
  // Moved last, since the ends and the sample above are read from the runs.
  index.runs = std::move(runs);
  index.size = size;
  index.wrap = wrap;
  return index;
}

}  // namespace

// Projects the block into display text, sizes the row, then takes one of three ways: a table grid,
// an index for long blocks, or lines shaped at once. Results are kept between frames under
// layout_key, so a new input that can change without the text changing belongs in that key too, or
// stale rows stay on screen.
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

  // Has to follow the projection, since a table counts as one only if the projection produced its
  // table part.
  const RowKind kind = row_kind(block, out.projection);
  const float size = size_row(out, kind, t, block, index, [&] { return previous_block(index); });
  float wrap = column_width - out.indent;
  // A floor of 40 for deeply indented rows; the negated test also catches NaN. A column of 120
  // with an indent of 100 wraps at 40, not 20.
  if (!(wrap > 40)) wrap = 40;

  // A paragraph that is one image of a 3D model reserves room for its view.
  if (block) {
    if (auto link = pennet_doc::embed::sole_image(text, *block); link && pennet_doc::embed::embed_kind(*link)) {
      out.model = model_path(*link, path);
      // A wrap width of 640 at an aspect of 1.6 reserves 400 plus the caption gap. prepaint_blocks
      // takes the gap off again to get the model's box.
      out.model_height = finite_or_zero(std::round(wrap / t.embed.aspect) + t.embed.caption_gap);
    }
  }

  RowFacts facts;
  facts.code_like = kind.code_like;
  facts.heading = kind.heading;
  facts.done_task = block && is_done_task(t, *block, sel.head);
  facts.tokens = &t;
  facts.mono = t.mono(app);
  const std::vector<DisplayMark> marks =
      block ? display_marks(agents, *block, out.projection) : std::vector<DisplayMark>{};

  if (kind.table) {
    layout_table(out, t, size, wrap, facts, marks);
    return out;
  }

  // The marked range is in source offsets and the runs are in display offsets, so it is converted
  // first. Only the block that holds the range's start gets the underline.
  std::optional<std::pair<Offset, Offset>> marked;
  if (block && doc.marked() && block->content_start <= doc.marked()->start && doc.marked()->start <= block->end)
    marked.emplace(display_start(out.projection, doc.marked()->start), display_end(out.projection, doc.marked()->end));
  auto runs = text_runs(out.projection, facts, marks, marked, page.fades(), now);
  const std::string_view display = out.projection.text;
  // Newlines plus one is the number of logical lines. From kIndexedLines up, the row keeps its
  // runs and an index, and prepaint_blocks has the lines near the window shaped through
  // shape_lines_in.
  if (uint64_t(std::count(display.begin(), display.end(), '\n')) + 1 >= kIndexedLines) {
    out.index = index_of(std::move(runs), size, wrap);
    out.height = index_lines(display, *out.index, out.line_height, out.lines);
    return out;
  }
  auto layouts = ui::TextSystem::get().shape_text(out.projection.text, size, runs, wrap);
  // A failed shaping is treated as no lines, which stack_lines gives one line of height.
  out.height = stack_lines(layouts ? *layouts : std::vector<ui::ShapedLinePtr>{}, out.line_height, out.lines);
  return out;
}

// The index must be at least 1, which size_row ensures before it asks. The answer is null when the
// row above is not a block.
const pennet_doc::Block* Editor::previous_block(uint64_t index) const {
  // Only list items ask, so most rows cost one Document::row.
  const state::DocRow p = doc.row(index - 1);
  return p.tag == state::DocRow::Tag::Block ? &doc.blocks()[p.block] : nullptr;
}

// ---- The frame

// What the rows' layouts depend on this frame besides their own text.
LayoutKey Editor::layout_key(float column, std::shared_ptr<const Tokens> tokens, base::Instant now) const {
  // This reference outlives the move of the shared pointer into the key below: the move passes on
  // ownership, and the Tokens object stays where it is.
  const Tokens& t = *tokens;
  LayoutKey key;
  key.serial = doc.serial();
  key.revision = doc.revision();
  key.column = column;
  const state::Selection sel = reveal_selection();
  key.anchor = sel.anchor;
  key.head = sel.head;
  if (const auto& m = doc.marked()) key.marked.emplace(m->start, m->end);
  key.tokens = std::move(tokens);
  key.path = path;
  for (const auto& m : agents.marks()) key.marks.emplace_back(m.agent, m.start, m.end, int(m.kind));
  // While a fade is running, the key holds the current time, so it differs from frame to frame and
  // the rows are laid out again with the new alpha. For a 120 ms fade, that holds at 50 ms and no
  // longer at 130 ms, when the key settles.
  if (const auto d = motion::duration_ms(t.motion.reveal_fade_ms)) {
    const auto& fades = page.fades();
    if (std::any_of(fades.begin(), fades.end(), [&](const auto& f) { return now.saturating_since(f.second) < *d; }))
      key.fading = now;
  }
  return key;
}

// The order matters. Fades start first because layouts read them; the layout key is checked before
// any row is shaped; the top row is clamped, moved to reveal the caret and scrolled before the
// visible rows are placed from it.
Prepainted Editor::prepaint_blocks(ui::Bounds bounds, ui::App& app) {
  bench_step(app);
  const auto tokens = tokens::current(app);
  const Tokens& t = *tokens;
  const base::Instant now = view::clock(app).now();

  page.mark_caret(doc.anchor(), doc.head(), doc.revision(), now);
  page.start_fades(doc, reveal_selection(), t, now);

  // The text column and the room for margin notes are centred together.
  const float width = bounds.size.width;
  float column = min_of(t.page.column, width - 2 * t.page.side);
  // Keeps a usable column in a very narrow window, and replaces a NaN width.
  if (!(column > 120)) column = 120;
  const float margin = agents.present().empty() ? 0 : t.page.margin;
  float left = (width - column - margin) * 0.5f;
  // Centring gives way to the side margin. A column of 700 and a note margin of 200 leave 50 on
  // the left in a width of 1000, but 0 in a width of 900, where the side margin is used instead.
  if (!(left >= t.page.side)) left = max_of(t.page.side, left);
  const float column_left = bounds.left() + left;
  // Captures the locals by reference, so it must not be kept beyond this call.
  const PageView::Layout layout = [&](uint64_t row) { return layout_block(row, column, app); };
  page.keep_layouts(layout_key(column, tokens, now), t.page.top, doc, layout);

  const uint64_t count = doc.row_count();
  page.clamp_top(count);
  if (page.take_reveal()) {
    // Clamped to the last row, and to 0 for an empty document, where count - 1 would wrap around.
    const uint64_t target = std::min(doc.row_of(doc.head()), count == 0 ? 0 : count - 1);
    page.reveal_caret(target, doc.head(), bounds.size.height - t.page.top, layout);
  }
  page.scroll(count, layout);

  Prepainted out;
  out.column = ui::bounds(column_left, bounds.top(), column, bounds.size.height);
  float y = bounds.top() + t.page.top - page.top_dy();
  if (!std::isfinite(y)) y = bounds.top();
  // Placement starts one row above the top row when there is one. Taking its full height off y
  // leaves the top row exactly where the scroll position puts it.
  uint64_t row = page.top_row();
  if (row > 0) {
    --row;
    y -= page.shaped(row, layout).total();
  }
  const auto& models = services(app).models;
  // The loop stops after the second row whose bottom passes the window's, so one row beyond the
  // partly visible one is laid out as well.
  int below = 0;
  for (; row < count && below < 2; ++row) {
    Shaped& s = page.shaped(row, layout);
    // An indexed row shapes the lines that reach the window (and a screen below, for the next scroll);
    // lines above the window keep their heights, so nothing above the view's top moves.
    const float text_top = y + s.above + s.model_height;
    // The range is relative to the row's text: for a window from 0 to 800 and text starting at
    // -300, it runs from 300 to 1900. This must come before total() and the copy into g, which
    // read what it shapes.
    shape_lines_in(s, bounds.top() - text_top, bounds.bottom() + bounds.size.height - text_top);
    if (s.model && models) views.load(*s.model, *models);
    PlacedRow g;
    const float x0 = column_left + s.indent;
    g.origin = {x0, text_top};
    g.model_box = ui::bounds(x0, y + s.above, column - s.indent, s.model_height - t.embed.caption_gap);
    g.bottom = y + s.total();
    g.line_height = s.line_height;
    g.height = s.height;
    // Copies just the RowLayout part into the frame; the Shaped row itself stays with the page for
    // reuse.
    static_cast<RowLayout&>(g) = static_cast<const RowLayout&>(s);
    y = g.bottom;
    if (g.bottom > bounds.bottom()) ++below;
    out.rows.push_back(std::move(g));
  }
  return out;
}

// ---- The element

ui::LayoutId EditorElement::request_layout(ui::Window& window) {
  // Asks for the full space in both directions and passes no children, because the rows are placed
  // later, in prepaint, once the bounds are known.
  ui::Style style;
  style.width = ui::Length::full();
  style.height = ui::Length::full();
  return window.request_layout(style, {});
}

void EditorElement::prepaint(ui::Bounds bounds, ui::Window& window) {
  // Goes through update because prepaint_blocks changes the editor's page state as well as
  // returning the frame, which is kept in state_.
  editor_.update([&](Editor& editor, ui::Context<Editor>& cx) { state_ = editor.prepaint_blocks(bounds, cx.app()); });
  (void)window;
}

}  // namespace pennet_editor::view
