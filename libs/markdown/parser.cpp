/*
 * Turns the block tree into a flat stream of events, one batch at a time. The first request runs
 * the block pass over the whole text; after that a cursor (cur and leaving) walks the tree depth
 * first without recursion. Each step refills queue with one edge of a container or one whole leaf,
 * and leaves with inline content are gathered into source for the inline parser, which appends to
 * the same queue. Parser hands out pointers into queue, so a batch must be used up before the next
 * step clears it.
 */
#include "markdown/parser.h"

#include <algorithm>
#include <vector>

#include "markdown/internal.h"

namespace markdown {

using detail::BlockType;
using detail::kNone;
using detail::Line;
using detail::Node;

namespace {
// Static storage, so event views into these outlast any batch. A line's pad is cut from kBlanks
// and therefore must not exceed 4.
constexpr std::string_view kBlanks = "    ";
constexpr std::string_view kNewline = "\n";
}  // namespace

// Member order matters: inlines is constructed from blocks and arena, so they are declared before
// it and destroyed after it. Parser holds this struct by pointer, so moving a Parser keeps these
// addresses and the batch pointer into queue unchanged.
struct Parser::Impl {
  Impl(std::string_view t, const OutsideLabels* outside) : text(t), inlines(t, blocks, arena) {
    blocks.outside = outside;
  }

  std::string_view text;
  detail::Arena arena;
  detail::Blocks blocks;
  detail::Inlines inlines;
  detail::InlineSource source;
  std::vector<Event> queue;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> cells;
  std::uint64_t pad_budget = 0;  // made-up cells the current table may still report
  bool parsed = false;
  std::uint32_t cur = kNone;
  // False while cur is still to be opened or emitted, true once its content is out and only its
  // end and the move onwards remain.
  bool leaving = false;
  bool done = false;
  bool last_mergeable = false;

  const Node& node(std::uint32_t i) const { return blocks.nodes[i]; }

  // Node 0 is the document root, which produces no events, so the walk begins at its first visible
  // child; with none, parsing is done at once.
  void start() {
    detail::parse_blocks(text, blocks, arena);
    parsed = true;
    cur = first_visible(node(0).first_child);
    if (cur == kNone) done = true;
  }

  std::uint32_t first_visible(std::uint32_t i) const {
    while (i != kNone && node(i).removed) i = node(i).next;
    return i;
  }

  static Tag tag_of(BlockType t) {
    switch (t) {
      case BlockType::BlockQuote: return Tag::BlockQuote;
      case BlockType::List: return Tag::List;
      case BlockType::Item: return Tag::Item;
      case BlockType::FootnoteDefinition: return Tag::FootnoteDefinition;
      case BlockType::Paragraph: return Tag::Paragraph;
      case BlockType::Heading: return Tag::Heading;
      case BlockType::CodeBlock: return Tag::CodeBlock;
      case BlockType::HtmlBlock: return Tag::HtmlBlock;
      case BlockType::Table: return Tag::Table;
      default: return Tag::None;
    }
  }

  // Start and End are both built from the same node, which is what keeps their ranges and fields
  // equal.
  Event block_event(Kind kind, std::uint32_t i) const {
    const Node& nd = node(i);
    Event e;
    e.kind = kind;
    e.tag = tag_of(nd.type);
    e.start = nd.start;
    e.end = nd.end;
    switch (nd.type) {
      case BlockType::Heading:
        e.level = nd.level;
        e.setext = nd.setext;
        break;
      case BlockType::CodeBlock:
        e.fenced = nd.fenced;
        e.text = nd.info;
        break;
      case BlockType::List:
        e.ordered = nd.ordered;
        e.number = nd.ordered ? nd.number() : 0;
        e.tight = nd.tight;
        break;
      case BlockType::FootnoteDefinition: e.text = nd.info; break;
      case BlockType::Table:
        e.alignments = std::span<const Align>(blocks.aligns.data() + nd.align_first(), nd.columns());
        break;
      default: break;
    }
    return e;
  }

  // Looks at the direct parent only: a paragraph in a quote inside a tight item keeps its events.
  // An Item's parent is read unchecked, so it must be a List.
  bool in_tight_list(std::uint32_t i) const {
    std::uint32_t p = node(i).parent;
    if (p == kNone || node(p).type != BlockType::Item) return false;
    return node(node(p).parent).tight;
  }

  void push_text(Kind kind, std::uint64_t s, std::uint64_t e, std::string_view t, bool mergeable) {
    if (mergeable && last_mergeable && !queue.empty()) {
      Event& p = queue.back();
      // Besides kind and touching ranges, the two texts must be adjacent in memory, since the
      // merged view simply spans both. "hello" at [0,5) and its line feed at [5,6) become one
      // event [0,6).
      if (p.kind == kind && p.end == s && p.text.data() + p.text.size() == t.data()) {
        p.end = e;
        p.text = std::string_view(p.text.data(), p.text.size() + t.size());
        return;
      }
    }
    Event ev;
    ev.kind = kind;
    ev.start = s;
    ev.end = e;
    ev.text = t;
    queue.push_back(ev);
    last_mergeable = mergeable;
  }

  // Code and HTML block content: verbatim chunks, line feeds included, CRs left out.
  void emit_lines(const Node& nd, Kind kind) {
    last_mergeable = false;
    for (std::uint32_t k = 0; k < nd.line_count; ++k) {
      const Line& l = blocks.lines[nd.line_first + k];
      bool last = k + 1 == nd.line_count;
      if (l.pad > 0) {
        // The range is the partly consumed tab, but the text is made up, so it must not merge with
        // its neighbours.
        push_text(kind, l.start - 1, l.start, kBlanks.substr(0, l.pad), false);
      }
      if (l.start < l.end) push_text(kind, l.start, l.end, text.substr(l.start, l.end - l.start), true);
      if (kind == Kind::Html && last) break;
      if (l.eol > l.end) {
        // For CRLF the event starts at the LF, and the skipped CR prevents a merge with the text
        // before it. "ab\r\ncd\n" at offset 0 gives "ab" at [0,2), then one event [3,7) for the
        // rest.
        if (text[l.eol - 1] == '\n') {
          push_text(kind, l.eol - 1, l.eol, text.substr(l.eol - 1, 1), true);
        } else {
          push_text(kind, l.end, l.eol, kNewline, false);  // a lone CR ends the line
        }
      }
    }
  }

  void emit_inlines_from_lines(const Node& nd, bool trim_last) {
    source.buf.clear();
    source.segments.clear();
    for (std::uint32_t k = 0; k < nd.line_count; ++k) {
      const Line& l = blocks.lines[nd.line_first + k];
      std::uint64_t e = l.end;
      bool last = k + 1 == nd.line_count;
      // Only the last line is trimmed here; blanks ending an earlier line stay in the buffer
      // because two of them make a hard break.
      if (last && trim_last) {
        while (e > l.start && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
      }
      std::uint64_t b0 = source.buf.size();
      source.buf.append(text.substr(l.start, e - l.start));
      // The joining line feed belongs to no segment. For "> foo\n> bar" the buffer is "foo\nbar",
      // with segments [0,3) from input 2 and [4,7) from input 8.
      source.segments.push_back({b0, source.buf.size(), l.start, l.eol});
      if (!last) source.buf.push_back('\n');
    }
    if (source.buf.empty()) return;
    inlines.run(source, queue);
  }

  // A table row: its cells, padded or cut to the table's column count.
  void emit_row(const Node& table, const Line& row, bool head) {
    Event r;
    r.kind = Kind::Start;
    r.tag = head ? Tag::TableHead : Tag::TableRow;
    r.start = row.start;
    r.end = row.end;
    queue.push_back(r);
    std::uint32_t count = 0;
    auto emit_cell = [&](std::uint64_t a, std::uint64_t b) {
      // Cells beyond the column count are dropped here, before any event is queued.
      if (count >= table.columns()) return;
      ++count;
      Event c;
      c.kind = Kind::Start;
      c.tag = Tag::TableCell;
      c.start = a;
      c.end = b;
      queue.push_back(c);
      // Only the inline content is trimmed; the cell's own range keeps its blanks. An all-blank
      // cell yields just Start and End.
      std::uint64_t ta = a;
      std::uint64_t tb = b;
      while (ta < tb && detail::is_space_or_tab(text[ta])) ++ta;
      while (tb > ta && detail::is_space_or_tab(text[tb - 1])) --tb;
      if (ta < tb) {
        source.buf.clear();
        source.segments.clear();
        std::uint64_t seg_src = ta;
        for (std::uint64_t k = ta; k < tb; ++k) {
          // An escaped pipe loses its backslash before the inline pass, so the segment is split
          // there. With "a\|b" at input 10, the buffer is "a|b", mapped as [0,1) from 10 and [1,3)
          // from 12. A cell beginning with the escape gets an empty first segment.
          if (text[k] == '\\' && k + 1 < tb && text[k + 1] == '|') {
            source.buf.append(text.substr(seg_src, k - seg_src));
            source.segments.push_back({source.buf.size() - (k - seg_src), source.buf.size(), seg_src, row.eol});
            seg_src = k + 1;
            ++k;
          }
        }
        std::uint64_t b0 = source.buf.size();
        source.buf.append(text.substr(seg_src, tb - seg_src));
        source.segments.push_back({b0, source.buf.size(), seg_src, row.eol});
        inlines.run(source, queue);
      }
      c.kind = Kind::End;
      queue.push_back(c);
    };
    detail::split_row(text, row.start, row.end, cells);
    for (const auto& [a, b] : cells) emit_cell(a, b);
    // Missing cells sit at the row's content end, after a last cell that ran to the line end.
    std::uint64_t pad_at = row.end;
    while (pad_at > row.start && detail::is_space_or_tab(text[pad_at - 1])) --pad_at;
    // Keeps made-up cells from falling inside the last real one: if "a  " is a single cell [0,3),
    // the trimmed end is 1, but the padding goes to 3.
    if (!cells.empty()) pad_at = std::max(pad_at, cells.back().second);
    while (count < table.columns() && pad_budget > 0) {
      emit_cell(pad_at, pad_at);
      --pad_budget;
    }
    r.kind = Kind::End;
    queue.push_back(r);
  }

  void emit_leaf(std::uint32_t i) {
    const Node& nd = node(i);
    switch (nd.type) {
      case BlockType::Rule: {
        Event e;
        e.kind = Kind::Rule;
        e.start = nd.start;
        e.end = nd.end;
        queue.push_back(e);
        return;
      }
      case BlockType::Paragraph: {
        bool tight = in_tight_list(i);
        // A tight paragraph leaves out its own Start and End, so it may queue nothing at all if it
        // has no content.
        if (!tight) queue.push_back(block_event(Kind::Start, i));
        emit_inlines_from_lines(nd, true);
        if (!tight) queue.push_back(block_event(Kind::End, i));
        return;
      }
      case BlockType::Heading:
        queue.push_back(block_event(Kind::Start, i));
        emit_inlines_from_lines(nd, true);
        queue.push_back(block_event(Kind::End, i));
        return;
      case BlockType::CodeBlock:
        queue.push_back(block_event(Kind::Start, i));
        emit_lines(nd, Kind::Text);
        queue.push_back(block_event(Kind::End, i));
        return;
      case BlockType::HtmlBlock:
        queue.push_back(block_event(Kind::Start, i));
        emit_lines(nd, Kind::Html);
        queue.push_back(block_event(Kind::End, i));
        return;
      case BlockType::Table: {
        queue.push_back(block_event(Kind::Start, i));
        // Made-up cells of short rows cost nothing in the text: a table of many columns and many short rows
        // would otherwise yield events quadratic in its size. Past a budget in proportion to the table's
        // size, short rows keep only their own cells.
        pad_budget = nd.end - nd.start + 65536;
        // Each stored line becomes a row and the first is the head, so the block pass must not
        // store the delimiter row here.
        for (std::uint32_t k = 0; k < nd.line_count; ++k) emit_row(nd, blocks.lines[nd.line_first + k], k == 0);
        queue.push_back(block_event(Kind::End, i));
        return;
      }
      default: return;
    }
  }

  static bool is_container(BlockType t) {
    return t == BlockType::BlockQuote || t == BlockType::List || t == BlockType::Item ||
           t == BlockType::FootnoteDefinition;
  }

  // Produces the next batch of events into the queue.
  void step() {
    queue.clear();
    // Some moves queue nothing, such as leaving a leaf, so the loop runs on until there is an
    // event or the tree ends. A tight "- a" takes five batches: List Start, Item Start, the text,
    // Item End, List End.
    while (queue.empty() && !done) {
      const Node& nd = node(cur);
      if (!leaving) {
        if (is_container(nd.type)) {
          queue.push_back(block_event(Kind::Start, cur));
          if (nd.type == BlockType::Item && nd.task >= 0) {
            Event t;
            t.kind = Kind::TaskListMarker;
            t.start = nd.task_start();
            t.end = nd.task_start() + 3;
            t.checked = nd.task == 1;
            queue.push_back(t);
          }
          std::uint32_t child = first_visible(nd.first_child);
          if (child != kNone) {
            cur = child;
          } else {
            // An empty container stays current, so that the next step emits its End.
            leaving = true;
          }
        } else {
          emit_leaf(cur);
          leaving = true;
        }
      } else {
        // A leaf has already queued its own End in emit_leaf.
        if (is_container(nd.type)) queue.push_back(block_event(Kind::End, cur));
        std::uint32_t next = first_visible(nd.next);
        if (next != kNone) {
          cur = next;
          leaving = false;
        } else {
          // leaving stays true while climbing, so the parent is closed next. Reaching the root
          // sets done even with events queued; next_batch still returns those before it checks
          // done again.
          cur = nd.parent;
          if (cur == 0 || cur == kNone) done = true;
        }
      }
    }
  }
};

Parser::Parser(std::string_view text, const OutsideLabels* outside) : impl_(std::make_unique<Impl>(text, outside)) {}
// Defined here because destroying or moving the unique_ptr needs the complete Impl, which the
// header only declares.
Parser::~Parser() = default;
Parser::Parser(Parser&&) noexcept = default;
Parser& Parser::operator=(Parser&&) noexcept = default;

const Event* Parser::next_batch() {
  Impl& m = *impl_;
  if (!m.parsed) m.start();
  // pos_ still equals count_ here, so further calls to next() come back and get nullptr again.
  if (m.done) return nullptr;
  m.step();
  batch_ = m.queue.data();
  pos_ = 0;
  count_ = m.queue.size();
  return pos_ < count_ ? &batch_[pos_++] : nullptr;
}

bool Parser::has_link_reference_definitions() const {
  // Runs the block pass despite the const, so one parser must not be queried from several threads
  // at once. The parsed flag keeps next_batch from repeating it.
  if (!impl_->parsed) impl_->start();
  return impl_->blocks.any_definition;
}

const std::vector<Label>& Parser::definitions() const {
  if (!impl_->parsed) impl_->start();
  return impl_->blocks.definitions;
}

const std::vector<Label>& Parser::references() const { return impl_->blocks.references; }

std::uint64_t Parser::work() const { return impl_->inlines.work() + impl_->blocks.work + impl_->blocks.lines.size(); }

std::string_view kind_name(Kind kind) {
  // Indexed by the enum's value without a check: the order must match Kind, and a new kind needs
  // its name at the same position.
  static constexpr std::string_view names[] = {
      "Start",     "End",       "Text", "Code",          "Html", "InlineHtml", "FootnoteReference",
      "SoftBreak", "HardBreak", "Rule", "TaskListMarker"};
  return names[static_cast<int>(kind)];
}

std::string_view tag_name(Tag tag) {
  // Must follow the order of Tag in the same way; Tag::Table is 9 and finds "Table" at index 9.
  static constexpr std::string_view names[] = {
      "None",   "Paragraph",          "Heading", "BlockQuote", "CodeBlock", "HtmlBlock", "List",
      "Item",   "FootnoteDefinition", "Table",   "TableHead",  "TableRow",  "TableCell", "Emphasis",
      "Strong", "Strikethrough",      "Link",    "Image"};
  return names[static_cast<int>(tag)];
}

}  // namespace markdown
