#include "pennet_doc/block.h"

#include "pennet_doc/note_text.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "base/unicode.h"
#include "base/utf8.h"
#include "markdown/parser.h"

namespace pennet_doc {

Range Piece::payload() const {
  switch (kind.tag) {
    case PieceKind::Tag::InlineMark: return {std::uint64_t{start} - payload_lead, std::uint64_t{end} + payload_tail};
    case PieceKind::Tag::Fence: return {std::uint64_t{start} + payload_lead, std::uint64_t{end} - payload_tail};
    default: return {};
  }
}

void PrintTo(const Block& block, std::ostream* os) { *os << block::describe(block); }

void PrintTo(const BlockList& blocks, std::ostream* os) {
  *os << blocks.size() << " blocks";
  for (const Block& b : blocks) *os << "\n  " << block::describe(b);
}

namespace block {
namespace {

using markdown::Event;
using markdown::Kind;
using markdown::Tag;

// One open block quote or list item.
struct Container {
  enum class Kind : std::uint8_t { Quote, Item };
  Kind kind = Kind::Quote;
  bool first_line_pending = false;  // a list item whose first block has not been closed yet
  std::uint64_t item_start = 0;
  Marker marker;
};

struct OpenStyle {
  std::uint64_t start;
  std::uint64_t end;
  Style style;
};

// A growing list of pieces, kept from block to block. The append is inline and builds each piece where it
// lands; std::vector's append, which the compiler leaves out of line, passed every piece through the stack
// and stalled on reading it back, costing more than the rest of the fold's per-piece work.
class PieceBuffer {
 public:
  [[gnu::always_inline]] void push_back(const Piece& piece) {
    if (size_ == capacity_) grow();
    data_[size_++] = piece;
  }
  void clear() { size_ = 0; }
  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  const Piece& back() const { return data_[size_ - 1]; }
  const Piece* begin() const { return data_.get(); }
  const Piece* end() const { return data_.get() + size_; }

 private:
  [[gnu::noinline]] void grow() {
    const std::size_t capacity = std::max<std::size_t>(64, 2 * capacity_);
    auto data = std::make_unique<Piece[]>(capacity);
    std::copy(begin(), end(), data.get());
    data_ = std::move(data);
    capacity_ = capacity;
  }

  std::unique_ptr<Piece[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// The block being collected.
struct Pending {
  PieceBuffer pieces;
  std::vector<Range> constructs;  // one per inline construct met in the block
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  BlockKind kind = BlockKind::Paragraph;
  std::uint8_t level = 0;
};

// What a parse saw of the lists at its top level (in no container), for the window reparses of lists.
struct TopLists {
  std::size_t lists = 0;           // lists begun
  std::size_t items = 0;           // their items
  bool tight = true;               // the first list's
  std::uint64_t first_number = 0;  // the first list's first number, when ordered
};

struct State {
  std::string_view text;
  std::vector<Block> blocks;
  std::vector<Container> containers;
  std::vector<std::optional<std::uint64_t>> numbers;  // next number per open list, none when bulleted
  std::vector<OpenStyle> styles;
  Pending pending;  // its storage is reused from block to block
  bool has_pending = false;
  int skip_depth = 0;
  PieceBuffer scratch;  // the pieces of the block being closed
  // Open containers by kind, for the depths of each block closed.
  std::size_t items = 0;
  std::size_t quotes = 0;
  // The last line looked up: [start, end) where end is its line feed or the text's end. Container prefixes
  // stacked on one line close a block per level, and each would otherwise search the line again.
  Range line;
  bool line_known = false;
  std::uint64_t work = 0;  // see parse_blocks
  TopLists top;
};

void push_container(State& st, const Container& c) {
  (c.kind == Container::Kind::Item ? st.items : st.quotes) += 1;
  st.containers.push_back(c);
}

void pop_container(State& st) {
  if (st.containers.empty()) return;
  (st.containers.back().kind == Container::Kind::Item ? st.items : st.quotes) -= 1;
  st.containers.pop_back();
}

// The line holding `at`: from the byte after the line feed before it to the line feed at or after it.
const Range& line_around(State& st, std::uint64_t at) {
  const std::string_view text = st.text;
  at = std::min<std::uint64_t>(at, text.size());
  if (st.line_known && st.line.start <= at && at <= st.line.end) return st.line;
  const std::uint64_t start = line_start(text, at);
  std::uint64_t end = text.find('\n', at);
  if (end == std::string_view::npos) end = text.size();
  st.work += end - start;
  st.line = {start, end};
  st.line_known = true;
  return st.line;
}

// Nesting counted in 8 bits; deeper nesting stays at the top of the range instead of wrapping to 0.
std::uint8_t depth(std::size_t count) { return static_cast<std::uint8_t>(std::min<std::size_t>(count, UINT8_MAX)); }

bool is_line_end(char c) { return c == '\r' || c == '\n'; }

void create_pending(State& st, std::uint64_t at) {
  if (st.has_pending) return;
  st.has_pending = true;
  st.pending.pieces.clear();
  st.pending.constructs.clear();
  st.pending.start = st.pending.end = at;
  st.pending.kind = BlockKind::Paragraph;
  st.pending.level = 0;
}

void reset_pending(State& st, std::uint64_t at) {
  st.has_pending = false;
  create_pending(st, at);
}

void extend(State& st, std::uint64_t to) { st.pending.end = std::max(st.pending.end, to); }

Style top_style(const State& st) { return st.styles.empty() ? Style{} : st.styles.back().style; }

// Where the gaps of the block being closed are in its constructs (sorted by start): constructs [0, live)
// are the ones taken in so far that may contain the next gap, in order; [next, size) are still to come.
struct OpenConstructs {
  std::size_t live = 0;
  std::size_t next = 0;
};

// The shortest construct range containing [g, h), the earliest of equally short ones. Gaps come in
// increasing order, so constructs are taken in as the gaps pass their starts, and those ending before a gap
// contain no later gap either: they are dropped on the way (the list is compacted in place, keeping its
// order), so that only the constructs around the gap are looked at.
std::optional<Range> innermost_construct(State& st, OpenConstructs& open, std::uint64_t g, std::uint64_t h) {
  auto& constructs = st.pending.constructs;
  while (open.next < constructs.size() && constructs[open.next].start <= g) {
    constructs[open.live++] = constructs[open.next++];
  }
  std::optional<Range> best;
  std::size_t kept = 0;
  for (std::size_t k = 0; k < open.live; ++k) {
    const Range r = constructs[k];
    if (r.end < h) continue;
    constructs[kept++] = r;
    if (!best || r.end - r.start < best->end - best->start) best = r;
  }
  open.live = kept;
  return best;
}

// Appends the piece of a gap [g, h) of a block other than a code block: markup, inside an inline construct or
// not, or a container prefix after a line feed.
void mark_gap(State& st, OpenConstructs& open, std::uint64_t g, std::uint64_t h) {
  auto& out = st.scratch;
  if (auto r = innermost_construct(st, open, g, h)) {
    out.push_back(Piece::inline_mark(g, h, *r));
  } else if (!out.empty() && out.back().tag() == PieceKind::Tag::LineBreak) {
    out.push_back(Piece::prefix(g, h));
  } else {
    out.push_back(Piece::mark(g, h));
  }
}

// Appends the pieces of a gap [g, h) of a code block: per line, its container prefix or its fence line, and
// its line feed.
void code_gap(State& st, std::uint64_t g, std::uint64_t h) {
  auto& out = st.scratch;
  const std::string_view text = st.text;
  std::uint64_t line = g;
  while (line < h) {
    std::uint64_t lf = text.find('\n', line);
    if (lf == std::string_view::npos || lf >= h) lf = h;
    const bool has_lf = lf < h;
    if (line < lf) {
      std::uint64_t i = line;
      while (i < lf && (text[i] == '>' || text[i] == ' ')) ++i;
      const std::string_view rest = text.substr(i, lf - i);
      if (rest.size() >= 3 && (rest.starts_with("```") || rest.starts_with("~~~"))) {
        while (i < lf && (text[i] == '`' || text[i] == '~')) ++i;
        const std::string_view info = base::unicode::trim_white_space(text.substr(i, lf - i));
        const std::uint64_t a = static_cast<std::uint64_t>(info.data() - text.data());
        out.push_back(Piece::fence(line, lf, {a, a + info.size()}));
      } else {
        out.push_back(Piece::prefix(line, lf));
      }
    }
    if (!has_lf) break;
    out.push_back(Piece::line_break(lf, lf + 1));
    line = lf + 1;
  }
}

// Appends the pieces of a gap [g, h) of the block being closed, when there is one.
void gap_pieces(State& st, bool code, OpenConstructs& open, std::uint64_t g, std::uint64_t h) {
  if (g >= h) return;
  if (code) {
    code_gap(st, g, h);
  } else {
    mark_gap(st, open, g, h);
  }
}

// Closes the pending block, with an optional given end.
void finish_block(State& st, std::optional<std::uint64_t> given_end = std::nullopt) {
  if (!st.has_pending) return;
  st.has_pending = false;
  Pending& p = st.pending;
  const std::string_view text = st.text;

  std::uint64_t end = p.end;
  if (given_end && *given_end > end) end = *given_end;
  end = std::min<std::uint64_t>(end, text.size());
  end = trim_line_end(text, p.start, end);

  std::uint64_t content = p.start;
  if (p.kind == BlockKind::Heading) {
    std::uint64_t i = p.start;
    while (i < end && text[i] == ' ') ++i;
    std::uint64_t j = i;
    while (j < end && text[j] == '#') ++j;
    if (j >= end) {
      content = end;
    } else if (j > i && (text[j] == ' ' || text[j] == '\t')) {
      while (j < end && (text[j] == ' ' || text[j] == '\t')) ++j;
      content = j;
    }
  }
  content = std::min(content, end);

  Block& b = st.blocks.emplace_back();
  b.kind = p.kind;
  b.heading_level = p.level;
  b.end = end;
  b.content_start = content;
  // A block starting its line (every top-level one) needs no search for the line's start.
  const bool starts_line = p.start == 0 || (p.start <= text.size() && text[p.start - 1] == '\n');
  b.line_start = std::min(starts_line ? p.start : line_around(st, p.start).start, content);
  b.list_depth = depth(st.items);
  b.quote_depth = depth(st.quotes);
  const bool heading = p.kind == BlockKind::Heading;
  if (!st.containers.empty() && st.containers.back().kind == Container::Kind::Item &&
      st.containers.back().first_line_pending) {
    st.containers.back().first_line_pending = false;
    b.marker = heading ? Marker::heading(p.level) : st.containers.back().marker;
  } else {
    b.marker = heading ? Marker::heading(p.level) : Marker::none();
  }

  if (!std::is_sorted(p.constructs.begin(), p.constructs.end(),
                      [](const Range& a, const Range& c) { return a.start < c.start; })) {
    std::stable_sort(p.constructs.begin(), p.constructs.end(),
                     [](const Range& a, const Range& c) { return a.start < c.start; });
  }
  st.scratch.clear();
  OpenConstructs open;
  const bool code = p.kind == BlockKind::CodeBlock;
  std::uint64_t at = content;
  for (const Piece& piece : p.pieces) {
    const std::uint64_t a = std::max<std::uint64_t>(piece.start, at);
    const std::uint64_t z = std::min<std::uint64_t>(piece.end, end);
    if (a >= z) continue;
    if (at < a) gap_pieces(st, code, open, at, a);
    Piece cut = piece;
    cut.start = static_cast<std::uint32_t>(a);
    cut.end = static_cast<std::uint32_t>(z);
    st.scratch.push_back(cut);
    at = z;
  }
  gap_pieces(st, code, open, at, end);
  b.pieces.assign(st.scratch.begin(), st.scratch.end());
}

// The block an empty list item leaves at the end of its first line.
void empty_item_paragraph(State& st, std::uint64_t item_start, std::uint64_t e) {
  const std::uint64_t q = line_around(st, item_start).end;
  const std::uint64_t v = trim_line_end(st.text, item_start, std::max(std::min(e, q), item_start));
  reset_pending(st, v);
  finish_block(st, v);
}

void code_span(State& st, std::uint64_t s, std::uint64_t e) {
  const std::string_view text = st.text;
  std::uint64_t n = 0;
  while (n < e - s && text[s + n] == '`') ++n;
  std::uint64_t from = s + n;
  std::uint64_t to = std::max(s + n, e - n);
  if (to - from >= 2 && text[from] == ' ' && text[to - 1] == ' ') {
    bool only_space = true;
    for (std::uint64_t i = from; i < to;) {
      const auto d = base::utf8::decode(text, i);
      if (!base::unicode::is_white_space(d.cp)) {
        only_space = false;
        break;
      }
      i += d.length;
    }
    if (!only_space) {
      ++from;
      --to;
    }
  }
  create_pending(st, s);
  st.pending.constructs.push_back({s, e});
  Style style = top_style(st);
  style.code = 1;
  extend(st, to);
  if (from < to) st.pending.pieces.push_back(Piece::text(from, to, style));
  extend(st, e);
}

void handle_start(State& st, const Event& ev, std::uint64_t s, std::uint64_t e) {
  switch (ev.tag) {
    case Tag::Paragraph: create_pending(st, s); break;
    case Tag::Heading:
      finish_block(st);
      reset_pending(st, s);
      st.pending.kind = BlockKind::Heading;
      st.pending.level = ev.level;
      break;
    case Tag::BlockQuote:
      finish_block(st);
      push_container(st, {Container::Kind::Quote, false, s, Marker::none()});
      break;
    case Tag::CodeBlock:
      finish_block(st);
      reset_pending(st, s);
      st.pending.kind = BlockKind::CodeBlock;
      break;
    case Tag::List:
      finish_block(st);
      if (st.containers.empty() && st.top.lists++ == 0) {
        st.top.tight = ev.tight;
        st.top.first_number = ev.number;
      }
      st.numbers.push_back(ev.ordered ? std::optional<std::uint64_t>(ev.number) : std::nullopt);
      break;
    case Tag::Item: {
      finish_block(st);
      if (st.containers.empty()) ++st.top.items;
      Marker marker = Marker::bullet();
      if (!st.numbers.empty() && st.numbers.back()) {
        marker = Marker::ordered(*st.numbers.back());
        st.numbers.back() = *st.numbers.back() + 1;
      }
      push_container(st, {Container::Kind::Item, true, s, marker});
      break;
    }
    case Tag::HtmlBlock:
    case Tag::FootnoteDefinition:
    case Tag::Table: {
      // Taken whole: the inner events are passed over.
      finish_block(st);
      reset_pending(st, s);
      st.pending.kind = ev.tag == Tag::Table ? BlockKind::Table : BlockKind::Raw;
      st.pending.end = std::max(s, e);
      if (s < e) st.pending.pieces.push_back(Piece::text(s, e, Style{0, 0, 0, 1, 0}));
      st.skip_depth = 1;
      break;
    }
    case Tag::Emphasis:
    case Tag::Strong:
    case Tag::Strikethrough:
    case Tag::Link:
    case Tag::Image: {
      Style style = top_style(st);
      if (ev.tag == Tag::Emphasis) style.emphasis = 1;
      if (ev.tag == Tag::Strong) style.strong = 1;
      if (ev.tag == Tag::Strikethrough) style.strikethrough = 1;
      if (ev.tag == Tag::Link || ev.tag == Tag::Image) style.link = 1;
      create_pending(st, s);
      st.pending.constructs.push_back({s, e});
      st.styles.push_back({s, e, style});
      break;
    }
    default: break;
  }
}

void handle_end(State& st, const Event& ev, std::uint64_t e) {
  switch (ev.tag) {
    case Tag::Paragraph:
    case Tag::Heading:
    case Tag::CodeBlock: finish_block(st, e); break;
    case Tag::BlockQuote:
      finish_block(st);
      pop_container(st);
      break;
    case Tag::List:
      finish_block(st);
      if (!st.numbers.empty()) st.numbers.pop_back();
      break;
    case Tag::Item:
      finish_block(st);
      if (!st.containers.empty() && st.containers.back().kind == Container::Kind::Item &&
          st.containers.back().first_line_pending) {
        empty_item_paragraph(st, st.containers.back().item_start, e);
      }
      pop_container(st);
      break;
    case Tag::Emphasis:
    case Tag::Strong:
    case Tag::Strikethrough:
    case Tag::Link:
    case Tag::Image:
      if (!st.styles.empty()) st.styles.pop_back();
      if (st.has_pending) extend(st, e);
      break;
    default: break;
  }
}

void handle(State& st, const Event& ev, std::uint64_t base) {
  const std::uint64_t s = ev.start + base;
  const std::uint64_t e = ev.end + base;
  if (st.skip_depth > 0) {
    if (ev.kind == Kind::Start) {
      ++st.skip_depth;
    } else if (ev.kind == Kind::End && --st.skip_depth == 0) {
      finish_block(st, e);
    }
    return;
  }
  switch (ev.kind) {
    case Kind::Start: handle_start(st, ev, s, e); break;
    case Kind::End: handle_end(st, ev, e); break;
    case Kind::Text: {
      const Style style = top_style(st);
      create_pending(st, s);
      extend(st, e);
      if (s < e) st.pending.pieces.push_back(Piece::text(s, e, style));
      break;
    }
    case Kind::Code: code_span(st, s, e); break;
    case Kind::Html:
    case Kind::InlineHtml:
    case Kind::FootnoteReference: {
      Style style = top_style(st);
      style.code = 1;
      create_pending(st, s);
      extend(st, e);
      if (s < e) st.pending.pieces.push_back(Piece::text(s, e, style));
      break;
    }
    case Kind::SoftBreak:
    case Kind::HardBreak:
      if (e > 0 && st.text[e - 1] == '\n') {
        create_pending(st, e - 1);
        extend(st, e);
        st.pending.pieces.push_back(Piece::line_break(e - 1, e));
      } else {
        create_pending(st, s);
        extend(st, e);
      }
      break;
    case Kind::Rule:
      finish_block(st);
      reset_pending(st, s);
      st.pending.kind = BlockKind::Rule;
      finish_block(st, e);
      break;
    case Kind::TaskListMarker:
      if (!st.containers.empty() && st.containers.back().kind == Container::Kind::Item) {
        st.containers.back().marker = Marker::task(ev.checked);
        std::uint64_t p = e;
        while (p < st.text.size() && (st.text[p] == ' ' || st.text[p] == '\t')) ++p;
        reset_pending(st, p);
      }
      break;
  }
}

// The definitions a part of a note resolves its references against: the note's, but for those of the part
// itself (definitions [skip_from, skip_to)), which the part's parse finds again.
class Outside final : public markdown::OutsideLabels {
 public:
  Outside(const Definitions& definitions, std::size_t skip_from, std::size_t skip_to)
      : definitions_(definitions), skip_from_(skip_from), skip_to_(skip_to) {}

  bool link(std::string_view label) const override { return has(label, false); }
  bool footnote(std::string_view label) const override { return has(label, true); }

 private:
  bool has(std::string_view label, bool footnote) const {
    for (std::size_t i = 0; i < definitions_.size(); ++i) {
      if (i == skip_from_) i = skip_to_;
      if (i >= definitions_.size()) break;
      if (definitions_[i].footnote == footnote && definitions_[i].label == label) return true;
    }
    return false;
  }

  const Definitions& definitions_;
  std::size_t skip_from_;
  std::size_t skip_to_;
};

// Sets each block's reference bits from the labels the parser looked up, at offsets `base` before the
// blocks'. Both come in text order.
void mark_references(std::vector<Block>& blocks, const std::vector<markdown::Label>& references, std::uint64_t base) {
  std::size_t k = 0;
  for (const markdown::Label& r : references) {
    const std::uint64_t at = r.at + base;
    while (k + 1 < blocks.size() && blocks[k + 1].line_start <= at) ++k;
    while (k > 0 && blocks[k].line_start > at) --k;
    if (k < blocks.size()) blocks[k].references |= label_bit(r.label);
  }
}

// Moves blocks [first, last) by `delta` bytes (modular arithmetic, so a negative shift wraps back into
// range). Payload ranges are stored relative to their piece and move with it. A keystroke near the start of a
// large note walks every later block and piece here, so the loop does nothing but add to the offsets, two
// pieces at a time.
void shift_blocks(Block* first, Block* last, std::uint64_t delta) {
  // Piece offsets are 32 bits and texts are under 4 GiB, so the move taken modulo 2^32 is exact.
  const auto d = static_cast<std::uint32_t>(delta);
  for (Block* b = first; b != last; ++b) {
    b->line_start += delta;
    b->end += delta;
    b->content_start += delta;
    Piece* p = b->pieces.data();
    Piece* const end = p + b->pieces.size();
    for (; end - p >= 2; p += 2) {
      p[0].start += d;
      p[0].end += d;
      p[1].start += d;
      p[1].end += d;
    }
    if (p != end) {
      p->start += d;
      p->end += d;
    }
  }
}

}  // namespace
}  // namespace block

namespace {

// Blocks per run: a run is short enough that bringing it up to date on a read, or rebuilding it around an
// edit, costs little, and a note of 100,000 blocks has under a thousand runs to move.
constexpr std::size_t kRun = 128;

}  // namespace

BlockList::BlockList(std::vector<Block> blocks) { put_runs(0, 0, std::move(blocks)); }

const Block& BlockList::operator[](std::size_t i) const {
  assert(i < size_);
  const std::size_t r = run_of(i);
  return runs_[r].blocks[i - starts_[r]];
}

Block& BlockList::edit(std::size_t i) {
  assert(i < size_);
  const std::size_t r = run_of(i);
  return runs_[r].blocks[i - starts_[r]];
}

Marker& BlockList::edit_marker(std::size_t i) {
  assert(i < size_);
  const std::size_t r = find_run(i);
  return runs_[r].blocks[i - starts_[r]].marker;
}

std::size_t BlockList::run_of(std::size_t i) const {
  const std::size_t r = find_run(i);
  settle(r);
  return r;
}

std::size_t BlockList::find_far_run(std::size_t i) const {
  const auto holds = [&](std::size_t r) { return starts_[r] <= i && i - starts_[r] < runs_[r].blocks.size(); };
  // Most runs hold kRun blocks, so the guess is usually right or next to it; binary searches, which read far
  // apart, would otherwise search the runs on every read.
  const std::size_t guess = std::min(i / kRun, runs_.size() - 1);
  std::size_t r;
  if (holds(guess)) {
    r = guess;
  } else if (guess > 0 && holds(guess - 1)) {
    r = guess - 1;
  } else if (guess + 1 < runs_.size() && holds(guess + 1)) {
    r = guess + 1;
  } else {
    r = static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), i) - starts_.begin()) - 1;
  }
  last_run_ = r;
  return r;
}

void BlockList::settle(std::size_t r) const {
  if (shifts_[r] == 0) return;
  std::vector<Block>& blocks = runs_[r].blocks;
  block::shift_blocks(blocks.data(), blocks.data() + blocks.size(), shifts_[r]);
  shifts_[r] = 0;
}

Block BlockList::head(std::size_t r) const {
  const Block& first = runs_[r].blocks.front();
  Block out;
  out.marker = first.marker;
  out.line_start = first.line_start + shifts_[r];
  out.end = first.end + shifts_[r];
  out.content_start = first.content_start + shifts_[r];
  out.kind = first.kind;
  out.heading_level = first.heading_level;
  out.list_depth = first.list_depth;
  out.quote_depth = first.quote_depth;
  return out;
}

std::vector<Block> BlockList::to_vector() const {
  std::vector<Block> out;
  out.reserve(size_);
  for (std::size_t r = 0; r < runs_.size(); ++r) {
    settle(r);
    out.insert(out.end(), runs_[r].blocks.begin(), runs_[r].blocks.end());
  }
  return out;
}

void BlockList::shift(std::size_t from, std::uint64_t delta) {
  if (from >= size_ || delta == 0) return;
  const std::size_t r = run_of(from);
  Run& run = runs_[r];
  block::shift_blocks(run.blocks.data() + (from - starts_[r]), run.blocks.data() + run.blocks.size(), delta);
  for (std::size_t k = r + 1; k < shifts_.size(); ++k) shifts_[k] += delta;
}

void BlockList::replace(std::size_t first, std::size_t last, std::vector<Block> with) {
  assert(first <= last && last <= size_);
  if (runs_.empty()) return put_runs(0, 0, std::move(with));
  // Runs ra to rb hold the replaced blocks, or the place of an insertion; they are rebuilt around `with`.
  const std::size_t ra = first < size_ ? run_of(first) : runs_.size() - 1;
  const std::size_t rb = last > first ? run_of(last - 1) : ra;
  settle(ra);
  Run& a = runs_[ra];
  Run& b = runs_[rb];
  const auto head = static_cast<std::ptrdiff_t>(first - starts_[ra]);
  const auto tail = static_cast<std::ptrdiff_t>(last - starts_[rb]);
  std::vector<Block> joined;
  joined.reserve(static_cast<std::size_t>(head) + with.size() + (b.blocks.size() - static_cast<std::size_t>(tail)));
  joined.insert(joined.end(), std::make_move_iterator(a.blocks.begin()),
                std::make_move_iterator(a.blocks.begin() + head));
  joined.insert(joined.end(), std::make_move_iterator(with.begin()), std::make_move_iterator(with.end()));
  joined.insert(joined.end(), std::make_move_iterator(b.blocks.begin() + tail),
                std::make_move_iterator(b.blocks.end()));
  put_runs(ra, rb + 1, std::move(joined));
  // Edits that remove blocks leave short runs behind; once there are many, the runs are cut anew.
  if (runs_.size() > 2 * (size_ / kRun) + 8) {
    std::vector<Block> all;
    all.reserve(size_);
    for (std::size_t r = 0; r < runs_.size(); ++r) {
      settle(r);
      std::vector<Block>& run = runs_[r].blocks;
      all.insert(all.end(), std::make_move_iterator(run.begin()), std::make_move_iterator(run.end()));
    }
    put_runs(0, runs_.size(), std::move(all));
  }
}

void BlockList::put_runs(std::size_t from, std::size_t to, std::vector<Block> blocks) {
  std::vector<Run> fresh;
  const std::size_t n = blocks.size();
  if (n <= 2 * kRun) {
    if (n > 0) fresh.push_back(Run{std::move(blocks)});
  } else {
    for (std::size_t i = 0; i < n;) {
      // The last run takes what is left rather than leave a short one behind.
      const std::size_t end = n - i < 2 * kRun ? n : i + kRun;
      Run run;
      run.blocks.assign(std::make_move_iterator(blocks.begin() + static_cast<std::ptrdiff_t>(i)),
                        std::make_move_iterator(blocks.begin() + static_cast<std::ptrdiff_t>(end)));
      fresh.push_back(std::move(run));
      i = end;
    }
  }
  std::size_t at = from == 0 ? 0 : starts_[from - 1] + runs_[from - 1].blocks.size();
  if (fresh.size() == to - from) {
    // As many runs as before (typing in a block): they go in place, and the later runs' first indices move
    // only when the number of blocks changed.
    const std::size_t first = at;
    std::size_t old_count = 0;
    for (std::size_t k = from; k < to; ++k) {
      old_count += runs_[k].blocks.size();
      runs_[k] = std::move(fresh[k - from]);
      shifts_[k] = 0;
      starts_[k] = at;
      at += runs_[k].blocks.size();
    }
    if (at != first + old_count) {
      const std::size_t moved = at - (first + old_count);  // modular
      for (std::size_t k = to; k < runs_.size(); ++k) starts_[k] += moved;
      size_ += moved;
    }
    last_run_ = 0;
    return;
  }
  runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(from), runs_.begin() + static_cast<std::ptrdiff_t>(to));
  runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(from), std::make_move_iterator(fresh.begin()),
               std::make_move_iterator(fresh.end()));
  shifts_.erase(shifts_.begin() + static_cast<std::ptrdiff_t>(from), shifts_.begin() + static_cast<std::ptrdiff_t>(to));
  shifts_.insert(shifts_.begin() + static_cast<std::ptrdiff_t>(from), fresh.size(), 0);
  starts_.resize(runs_.size());
  for (std::size_t k = from; k < runs_.size(); ++k) {
    starts_[k] = at;
    at += runs_[k].blocks.size();
  }
  size_ = at;
  last_run_ = 0;
}

std::vector<std::size_t> BlockList::referencing(std::uint32_t bits) const {
  std::vector<std::size_t> out;
  for (std::size_t r = 0; r < runs_.size(); ++r) {
    const std::vector<Block>& run = runs_[r].blocks;
    for (std::size_t i = 0; i < run.size(); ++i) {
      if ((run[i].references & bits) != 0) out.push_back(starts_[r] + i);
    }
  }
  return out;
}

bool operator==(const BlockList& a, const std::vector<Block>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

bool operator==(const BlockList& a, const BlockList& b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }

namespace block {

std::uint64_t line_start(std::string_view text, std::uint64_t offset) {
  offset = std::min<std::uint64_t>(offset, text.size());
  const auto lf = text.substr(0, offset).rfind('\n');
  return lf == std::string_view::npos ? 0 : lf + 1;
}

std::uint64_t trim_line_end(std::string_view text, std::uint64_t floor, std::uint64_t v) {
  v = std::min<std::uint64_t>(v, text.size());
  while (v > floor && is_line_end(text[v - 1])) --v;
  return v;
}

std::optional<std::uint64_t> front_matter_end(std::string_view text) {
  std::uint64_t at;
  if (text.starts_with("---\n")) {
    at = 4;
  } else if (text.starts_with("---\r\n")) {
    at = 5;
  } else {
    return std::nullopt;
  }
  while (at < text.size()) {
    std::uint64_t next = text.find('\n', at);
    next = next == std::string_view::npos ? text.size() : next + 1;
    std::string_view line = text.substr(at, next - at);
    while (!line.empty() && is_line_end(line.back())) line.remove_suffix(1);
    if (line == "---" || line == "...") return at + 3;
    at = next;
  }
  return std::nullopt;
}

Blocks parse_blocks(std::string_view text, bool at_start) {
  std::uint64_t work = 0;
  return parse_blocks(text, at_start, work);
}

namespace {

// Parses text, part of a note, resolving references against its own definitions and `outside`; tells what
// it saw of the lists at its top level through `top` when given.
Blocks parse_part(std::string_view text, bool at_start, const markdown::OutsideLabels& outside, std::uint64_t& work,
                  TopLists* top = nullptr) {
  State st;
  st.text = text;
  // A mixed note has a block per 60-odd bytes. Reserving that much up front spares regrowing a list that for
  // a large note spans megabytes (each regrowth moves every block into freshly touched memory); pages a
  // smaller count never writes cost only address space.
  st.blocks.reserve(text.size() / 64 + 1);
  std::uint64_t base = 0;
  if (at_start) {
    if (auto f = front_matter_end(text)) {
      create_pending(st, 0);
      st.pending.kind = BlockKind::Raw;
      st.pending.end = *f;
      st.pending.pieces.push_back(Piece::text(0, *f, Style{0, 0, 0, 1, 0}));
      finish_block(st, *f);
      base = *f;
    }
  }
  markdown::Parser parser(text.substr(base), &outside);
  while (const Event* ev = parser.next()) {
    ++st.work;
    handle(st, *ev, base);
  }
  Blocks out;
  finish_block(st);
  out.blocks = std::move(st.blocks);
  mark_references(out.blocks, parser.references(), base);
  out.definitions = parser.definitions();
  for (markdown::Label& d : out.definitions) d.at += base;
  std::stable_sort(out.definitions.begin(), out.definitions.end(),
                   [](const markdown::Label& a, const markdown::Label& b) { return a.at < b.at; });
  work += st.work + parser.work();
  if (top) *top = st.top;
  return out;
}

}  // namespace

Blocks parse_blocks(std::string_view text, bool at_start, std::uint64_t& work) {
  const Definitions none;
  return parse_part(text, at_start, Outside(none, 0, 0), work);
}

std::uint32_t label_bit(std::string_view label) {
  return std::uint32_t{1} << (std::hash<std::string_view>{}(label) % 32);
}

bool safe_boundary(const Block& block, std::string_view text, std::uint64_t p) {
  // A heading always carries its level as marker; it is as safe a place to cut as a paragraph, so the
  // heading marker does not disqualify it (only list markers do).
  const bool no_list_marker = block.marker.tag == Marker::Tag::None || block.marker.tag == Marker::Tag::Heading;
  if (block.list_depth != 0 || block.quote_depth != 0 || !no_list_marker) return false;
  if (block.kind != BlockKind::Paragraph && block.kind != BlockKind::Heading && block.kind != BlockKind::Rule) {
    return false;
  }
  if (p > text.size()) return false;
  if (p != 0) {
    if (text[p - 1] != '\n') return false;
    for (std::uint64_t i = line_start(text, p - 1); i < p - 1; ++i) {
      if (text[i] != ' ' && text[i] != '\t' && text[i] != '\r') return false;
    }
  }
  if (p < text.size() && (text[p] == ' ' || text[p] == '\t')) return false;
  // The parser also ends a line at a lone carriage return, which line starts do not count: a block whose
  // first line follows one on the same line-feed line begins after its line start, beside other blocks.
  const std::uint64_t lead = std::min<std::uint64_t>(block.content_start - block.line_start, text.size() - p);
  return text.substr(p, lead).find('\r') == std::string_view::npos;
}

std::string describe(const Piece& piece) {
  const auto range = [](std::uint64_t a, std::uint64_t b) { return std::to_string(a) + ".." + std::to_string(b); };
  const std::string own = range(piece.start, piece.end);
  switch (piece.tag()) {
    case PieceKind::Tag::Text: {
      const Style& s = piece.kind.style;
      std::string flags;
      const std::pair<bool, const char*> names[] = {{s.strong != 0, "strong"},
                                                    {s.emphasis != 0, "emphasis"},
                                                    {s.strikethrough != 0, "strikethrough"},
                                                    {s.code != 0, "code"},
                                                    {s.link != 0, "link"}};
      for (const auto& [on, name] : names) {
        if (!on) continue;
        flags += flags.empty() ? ":" : ",";
        flags += name;
      }
      return "text" + flags + " " + own;
    }
    case PieceKind::Tag::LineBreak: return "break " + own;
    case PieceKind::Tag::InlineMark:
      return "inline " + own + " in " + range(piece.payload().start, piece.payload().end);
    case PieceKind::Tag::Mark: return "mark " + own;
    case PieceKind::Tag::Fence: return "fence " + own + " info " + range(piece.payload().start, piece.payload().end);
    case PieceKind::Tag::Prefix: return "prefix " + own;
  }
  return own;
}

std::string describe(const Block& block) {
  static constexpr const char* kKinds[] = {"paragraph", "heading", "code block", "rule", "table", "raw"};
  std::string out = kKinds[static_cast<int>(block.kind)];
  switch (block.marker.tag) {
    case Marker::Tag::None: break;
    case Marker::Tag::Heading: out += " heading(" + std::to_string(block.marker.level) + ")"; break;
    case Marker::Tag::Bullet: out += " bullet"; break;
    case Marker::Tag::Ordered: out += " ordered(" + std::to_string(block.marker.number) + ")"; break;
    case Marker::Tag::Task: out += block.marker.checked ? " task(x)" : " task( )"; break;
  }
  out += " line " + std::to_string(block.line_start) + " content " + std::to_string(block.content_start) + " end " +
         std::to_string(block.end);
  if (block.kind == BlockKind::Heading || block.heading_level != 0)
    out += " level " + std::to_string(block.heading_level);
  if (block.list_depth != 0) out += " list " + std::to_string(block.list_depth);
  if (block.quote_depth != 0) out += " quote " + std::to_string(block.quote_depth);
  out += ":";
  for (std::size_t i = 0; i < block.pieces.size(); ++i) out += (i ? ", " : " ") + describe(block.pieces[i]);
  return out;
}

std::string coverage_fault(const Block& block, std::string_view text) {
  const auto at = [](std::uint64_t v) { return std::to_string(v); };
  if (block.line_start > block.content_start || block.content_start > block.end || block.end > text.size()) {
    return "block bounds out of order: line start " + at(block.line_start) + ", content start " +
           at(block.content_start) + ", end " + at(block.end);
  }
  std::uint64_t p = block.content_start;
  for (const Piece& piece : block.pieces) {
    const std::string where = "piece [" + at(piece.start) + ", " + at(piece.end) + ")";
    if (piece.start != p) return where + " does not start at " + at(p);
    if (piece.end <= piece.start) return where + " is empty";
    if (piece.end > block.end) return where + " runs past the block's end " + at(block.end);
    if (!base::utf8::is_boundary(text, piece.start) || !base::utf8::is_boundary(text, piece.end)) {
      return where + " is not on character boundaries";
    }
    p = piece.end;
  }
  if (p != block.end) return "pieces stop at " + at(p) + ", before the block's end " + at(block.end);
  return {};
}

void reparse_all(std::vector<Block>& blocks, Definitions& definitions, std::string_view text) {
  Blocks all = parse_blocks(text, true);
  blocks = std::move(all.blocks);
  definitions = std::move(all.definitions);
}

namespace {

// What the reparse does to a plain list of blocks and to a BlockList.
void parse_all(std::vector<Block>& blocks, Definitions& definitions, std::string_view text) {
  reparse_all(blocks, definitions, text);
}

void parse_all(BlockList& blocks, Definitions& definitions, std::string_view text) {
  Blocks all = parse_blocks(text, true);
  blocks = BlockList(std::move(all.blocks));
  definitions = std::move(all.definitions);
}

std::vector<std::size_t> referencing(const std::vector<Block>& blocks, std::uint32_t bits) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if ((blocks[i].references & bits) != 0) out.push_back(i);
  }
  return out;
}

std::vector<std::size_t> referencing(const BlockList& blocks, std::uint32_t bits) { return blocks.referencing(bits); }

void shift_from(std::vector<Block>& blocks, std::size_t from, std::uint64_t delta) {
  shift_blocks(blocks.data() + from, blocks.data() + blocks.size(), delta);
}

void shift_from(BlockList& blocks, std::size_t from, std::uint64_t delta) { blocks.shift(from, delta); }

void put(std::vector<Block>& blocks, std::size_t first, std::size_t last, std::vector<Block> local) {
  const std::size_t replaced = last - first;
  const std::size_t common = std::min(replaced, local.size());
  std::move(local.begin(), local.begin() + static_cast<std::ptrdiff_t>(common),
            blocks.begin() + static_cast<std::ptrdiff_t>(first));
  const auto at = blocks.begin() + static_cast<std::ptrdiff_t>(first + common);
  if (local.size() > common) {
    blocks.insert(at, std::make_move_iterator(local.begin() + static_cast<std::ptrdiff_t>(common)),
                  std::make_move_iterator(local.end()));
  } else {
    blocks.erase(at, at + static_cast<std::ptrdiff_t>(replaced - common));
  }
}

// The index where `pred` turns false, by binary search; on a block list only the run it ends in is read in
// full (see BlockList::partition_point).
template <typename Pred>
std::size_t count_while(const std::vector<Block>& blocks, Pred pred) {
  return static_cast<std::size_t>(std::partition_point(blocks.begin(), blocks.end(), pred) - blocks.begin());
}

template <typename Pred>
std::size_t count_while(const BlockList& blocks, Pred pred) {
  return blocks.partition_point(pred);
}

void put(BlockList& blocks, std::size_t first, std::size_t last, std::vector<Block> local) {
  blocks.replace(first, last, std::move(local));
}

// The bits of the labels whose being defined differs between `before` and `after`, the definitions of a part
// of the note before and after an edit, `outside` holding the rest; 0 when none does.
std::uint32_t changed_labels(const Outside& outside, const Definitions& before, const Definitions& after) {
  std::uint32_t bits = 0;
  const auto defined = [](const Definitions& in, const markdown::Label& d) {
    return std::any_of(in.begin(), in.end(),
                       [&](const markdown::Label& e) { return e.footnote == d.footnote && e.label == d.label; });
  };
  for (const Definitions* side : {&before, &after}) {
    const Definitions& other = side == &before ? after : before;
    for (const markdown::Label& d : *side) {
      if (defined(other, d)) continue;
      if (d.footnote ? outside.footnote(d.label) : outside.link(d.label)) continue;
      bits |= label_bit(d.label);
    }
  }
  return bits;
}

// The index of the first definition at or after `offset`.
std::size_t definition_at(const Definitions& definitions, std::uint64_t offset) {
  return static_cast<std::size_t>(std::partition_point(definitions.begin(), definitions.end(),
                                                       [&](const markdown::Label& d) { return d.at < offset; }) -
                                  definitions.begin());
}

Block& editable(std::vector<Block>& blocks, std::size_t k) { return blocks[k]; }
Block& editable(BlockList& blocks, std::size_t k) { return blocks.edit(k); }
Marker& edit_marker(std::vector<Block>& blocks, std::size_t k) { return blocks[k].marker; }
Marker& edit_marker(BlockList& blocks, std::size_t k) { return blocks.edit_marker(k); }

// Moves pieces [from, end) of a block by d bytes (modular) after the text piece `grown` (as it was) took an
// edit, and grows the inline constructs around that piece (those whose marks reach past it) with it: their
// marks before `from` end later, those from `from` on start earlier. Text outside every construct is
// unstyled, and then only the offsets move (a long paragraph holds hundreds of thousands of pieces).
void move_pieces_after(std::vector<Piece>& out, std::size_t from, const Piece& grown, std::uint32_t d) {
  if (grown.kind.style == Style{}) {
    for (std::size_t i = from; i < out.size(); ++i) {
      out[i].start += d;
      out[i].end += d;
    }
    return;
  }
  for (std::size_t i = 0; i < from; ++i) {
    if (out[i].tag() == PieceKind::Tag::InlineMark && out[i].payload().end > grown.start) out[i].payload_tail += d;
  }
  for (std::size_t i = from; i < out.size(); ++i) {
    if (out[i].tag() == PieceKind::Tag::InlineMark && out[i].payload().start < grown.end) out[i].payload_lead += d;
    out[i].start += d;
    out[i].end += d;
  }
}

// Block k grown by `shift` bytes (modular) inside its piece j, the blocks and definitions after it moved.
template <typename List>
Replaced grow_piece(List& blocks, Definitions& definitions, std::size_t k, std::size_t j, std::uint64_t shift) {
  const std::uint64_t old_end = blocks[k].end;
  Block& edited = editable(blocks, k);
  std::vector<Piece>& out = edited.pieces;
  const auto d = static_cast<std::uint32_t>(shift);
  const Piece grown = out[j];
  out[j].end += d;
  move_pieces_after(out, j + 1, grown, d);
  edited.end += shift;
  shift_from(blocks, k + 1, shift);
  for (std::size_t i = definition_at(definitions, old_end); i < definitions.size(); ++i) definitions[i].at += shift;
  return Replaced{k, k + 1, k + 1, true};
}

// Whether a line (without its line ending) is a content line of a fenced code block whose fence starts
// its line, whatever the fence: it could close none.
bool plain_code_line(std::string_view line) {
  std::size_t i = 0;
  while (i < 3 && i < line.size() && line[i] == ' ') ++i;
  const std::string_view rest = line.substr(i);
  return !rest.starts_with("```") && !rest.starts_with("~~~");
}

// Whether a line (without its line ending) below a table's delimiter row is a row of it that refers to no
// label: starting with a pipe, it can neither start another block nor leave the table.
bool plain_table_row(std::string_view line) {
  return line.starts_with('|') && line.find('[') == std::string_view::npos;
}

// The edit inside one line of a fenced code block or in a row of a pipe table (not its delimiter row), both
// at the top level, that leaves the line what it was (a content line, a row): the block keeps its lines, and
// the text piece holding the line takes the edit. The line is parsed in a small note made of the block's
// first lines (the fence, or the header and delimiter rows) and the line (for the header row, the line and
// the delimiter row), to see that it still lies inside one such piece. A keystroke in an 8 MB code block or a
// 20,000-row table then parses one line, not the block. None when the edit is not of that kind.
template <typename List, typename Text>
std::optional<Replaced> reparse_line(List& blocks, Definitions& definitions, const Text& text, std::uint64_t edit_start,
                                     std::string_view removed, std::uint64_t inserted_length) {
  if (removed.find_first_of("\r\n") != std::string_view::npos) return std::nullopt;
  const std::size_t m = count_while(blocks, [&](const Block& b) { return b.line_start < edit_start; });
  if (m == 0) return std::nullopt;
  const std::size_t k = m - 1;
  const std::uint64_t shift = inserted_length - removed.size();  // modular
  {
    const Block& b = blocks[k];
    if (b.list_depth != 0 || b.quote_depth != 0) return std::nullopt;
    if (b.kind != BlockKind::CodeBlock && b.kind != BlockKind::Table) return std::nullopt;
    if (edit_start + removed.size() > b.end) return std::nullopt;
  }
  const Block& b = blocks[k];
  // The edited line as it is now, and as it was.
  const std::string_view through = through_line(text, edit_start + inserted_length);
  if (through.substr(edit_start, inserted_length).find_first_of("\r\n") != std::string_view::npos) return std::nullopt;
  const std::uint64_t ls = line_start(through, edit_start);
  const std::uint64_t le = std::min<std::uint64_t>(through.find('\n', edit_start + inserted_length), through.size());
  const std::string_view line = through.substr(ls, le - ls);
  if (line.find_first_of("\r\n") != std::string_view::npos) return std::nullopt;
  const std::uint64_t old_le = le - shift;
  // A last line left empty would leave the block ending at the line before. A table's first line is its
  // header row; a code block's is its fence.
  const bool header = ls == b.line_start && b.kind == BlockKind::Table;
  if ((ls <= b.line_start && !header) || old_le > b.end || (old_le == b.end && line.empty())) return std::nullopt;
  std::string old_line(line.substr(0, edit_start - ls));
  old_line += removed;
  old_line += line.substr(edit_start + inserted_length - ls);

  // The small note, and where the line lies in it.
  std::string small;
  std::string tail = b.kind == BlockKind::CodeBlock ? "\n```\n" : "\n";
  if (b.kind == BlockKind::CodeBlock) {
    const char fence = text.to(b.line_start + 1)[b.line_start];
    if (b.pieces.empty() || b.pieces.front().tag() != PieceKind::Tag::Fence || (fence != '`' && fence != '~'))
      return std::nullopt;
    // The closing fence line stays as it is.
    const Piece& last = b.pieces.back();
    if (b.pieces.size() > 1 && last.tag() == PieceKind::Tag::Fence && old_le > last.start) return std::nullopt;
    if (!plain_code_line(line) || !plain_code_line(old_line)) return std::nullopt;
    small = "```\n";
  } else if (header) {
    // The header row keeps the table a table, with the columns it had, when it still makes one with the
    // delimiter row below it, which then must have as many cells.
    if (!plain_table_row(line) || !plain_table_row(old_line)) return std::nullopt;
    const std::string_view more = through_line(text, le + 1);
    if (le >= more.size()) return std::nullopt;
    const std::uint64_t delimiter_end = std::min<std::uint64_t>(more.find('\n', le + 1), more.size());
    const std::string_view delimiter = more.substr(le + 1, delimiter_end - (le + 1));
    if (delimiter.find('\r') != std::string_view::npos) return std::nullopt;
    tail = "\n";
    tail += delimiter;
    tail += '\n';
  } else {
    if (!plain_table_row(line) || !plain_table_row(old_line)) return std::nullopt;
    // The header and delimiter rows with their line feeds.
    const std::uint64_t header_end = through.find('\n', b.line_start);
    const std::uint64_t head_end = header_end < ls ? through.find('\n', header_end + 1) : ls;
    if (head_end >= ls) return std::nullopt;
    const std::string_view head = through.substr(b.line_start, head_end + 1 - b.line_start);
    if (head.find('\r') != std::string_view::npos) return std::nullopt;
    small = head;
  }
  const std::uint64_t at = small.size();
  small += line;
  small += tail;
  const Blocks parsed = parse_blocks(small, false);
  if (parsed.blocks.size() != 1 || parsed.blocks[0].kind != b.kind || !parsed.definitions.empty()) return std::nullopt;
  // The line lies inside one text piece that runs on past it (the code block's content, the table's
  // source), in the small note and in the block alike: then the block's pieces are as they were, that
  // piece taking the edit.
  const auto holding = [](const std::vector<Piece>& pieces, std::uint64_t x, std::uint64_t y) {
    const auto p = std::partition_point(pieces.begin(), pieces.end(), [&](const Piece& q) { return q.end <= x; });
    const bool holds =
        p != pieces.end() && p->start <= x && (x == y ? x < p->end : y <= p->end) && p->tag() == PieceKind::Tag::Text;
    return holds ? p : pieces.end();
  };
  const std::vector<Piece>& mini = parsed.blocks[0].pieces;
  const auto in_mini = holding(mini, at, at + line.size());
  const auto in_block = holding(b.pieces, ls, old_le);
  if (in_mini == mini.end() || in_block == b.pieces.end() || in_mini->kind != in_block->kind) return std::nullopt;
  return grow_piece(blocks, definitions, k, static_cast<std::size_t>(in_block - b.pieces.begin()), shift);
}

// Whether a byte starts or ends no inline construct and, past a line's first byte, changes no block's
// structure: ASCII letters and digits, the space, and the bytes of non-ASCII characters.
bool plain_byte(char c) {
  return static_cast<unsigned char>(c) >= 0x80 || c == ' ' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
         (c >= 'A' && c <= 'Z');
}

bool plain_run(std::string_view s) { return std::all_of(s.begin(), s.end(), plain_byte); }

// Block i of either kind of list as it is stored, and the move its offsets are short by.
std::pair<const Block*, std::uint64_t> stored(const std::vector<Block>& blocks, std::size_t i) {
  return {&blocks[i], 0};
}
std::pair<const Block*, std::uint64_t> stored(const BlockList& blocks, std::size_t i) { return blocks.stored(i); }

// Whether every list around block k, one inside a list, is tight as far as the blocks show: the blocks in
// lists around it are paragraphs, headings and rules (none holds a blank line), each starting its line right
// after the line on which the one before it ends. No blank line then parts two items or two blocks of an
// item, so no list there is loose. False when that cannot be told so.
template <typename List>
bool lists_tight_around(const List& blocks, std::size_t k) {
  // Reads the blocks as they are stored: a scan over a long list brings none of them up to date.
  const auto lined_up = [&](std::size_t i) {
    const auto [a, a_shift] = stored(blocks, i - 1);
    const auto [c, c_shift] = stored(blocks, i);
    const bool kind_ok = c->kind == BlockKind::Paragraph || c->kind == BlockKind::Heading || c->kind == BlockKind::Rule;
    return kind_ok && c->line_start + c_shift == a->end + a_shift + 1;
  };
  for (std::size_t i = k; i > 0; --i) {
    const Block& before = *stored(blocks, i - 1).first;
    if (before.list_depth == 0) break;
    if (before.kind != BlockKind::Paragraph && before.kind != BlockKind::Heading && before.kind != BlockKind::Rule)
      return false;
    if (!lined_up(i)) return false;
  }
  for (std::size_t i = k + 1; i < blocks.size() && stored(blocks, i).first->list_depth != 0; ++i) {
    if (!lined_up(i)) return false;
  }
  return true;
}

// Whether every block after block k starts its line after `limit`, the end of a line of block k. The empty
// paragraph of an item whose first line opens another container (a nested item, a quote) follows the
// item's other blocks, though its line is the first of them: a shift of the blocks after block k would move
// it. Only an item around block k can leave one after it, so the blocks are looked at as far as the lists
// around block k go, a few dozen at most (false past them).
template <typename List>
bool later_lines_follow(const List& blocks, std::size_t k, std::uint64_t limit) {
  const Block& b = blocks[k];
  // Outside every item, or the first block of an item in no other one: no item around it leaves one.
  if (b.list_depth == 0) return true;
  if (b.list_depth == 1 && b.marker.tag != Marker::Tag::None && b.marker.tag != Marker::Tag::Heading) return true;
  for (std::size_t i = k + 1, n = 0; i < blocks.size(); ++i, ++n) {
    const auto [c, c_shift] = stored(blocks, i);
    if (c->list_depth == 0) return true;
    if (c->line_start + c_shift <= limit || n == 64) return false;
  }
  return true;
}

// The edit inside one text piece of a paragraph, at any depth of lists and quotes, that leaves it plain
// text: the piece and the bytes the edit took out hold only plain bytes (see plain_byte), its first byte
// stays, and its last byte stays or ends its line and is no blank. Nothing on the line can then start or
// end an inline construct or a block, and the delimiters around the piece see the same neighbours. What
// could span the line and read its words is ruled out: a link (the piece is not one), a reference label
// (the paragraph looked none up), a definition (none starts the paragraph) and an HTML tag (the paragraph
// holds no '<'). The block's pieces are then as they were, the piece taking the edit.
//
// Also the edit at the end of a line whose last text piece runs on to the line's end in plain bytes, blanks
// at its end included (typing words at the end of a line): the blanks ending a line are no text, so the
// text piece ends at the last other byte and the blanks make a mark piece of their own up to the line
// feed, inside the inline construct around them if any. On the paragraph's last line the blanks belong to
// the block when its paragraph is not one directly in an item of a tight list (the block ends at its
// line's end), and lie past the block's end when it is (the block ends with its text). Only the edited
// line's tail is laid out again.
//
// A keystroke in one item of a 50,000-item list or in a long paragraph then costs a scan of the paragraph,
// not its parse. None when the edit is not of that kind.
template <typename List, typename Text>
std::optional<Replaced> reparse_paragraph_line(List& blocks, Definitions& definitions, const Text& text,
                                               std::uint64_t edit_start, std::string_view removed,
                                               std::uint64_t inserted_length) {
  if (!plain_run(removed)) return std::nullopt;
  const std::size_t m = count_while(blocks, [&](const Block& b) { return b.line_start < edit_start; });
  if (m == 0) return std::nullopt;
  const std::size_t k = m - 1;
  const std::uint64_t shift = inserted_length - removed.size();  // modular
  const std::uint64_t old_edit_end = edit_start + removed.size();
  // The end of the line the edit leaves (its line feed or the text's end), now and before the edit.
  const std::string_view through = through_line(text, edit_start + inserted_length);
  const std::uint64_t le = std::min<std::uint64_t>(through.find('\n', edit_start + inserted_length), through.size());
  const std::uint64_t old_le = le - shift;
  {
    const Block& b = blocks[k];
    if (b.kind != BlockKind::Paragraph || b.references != 0) return std::nullopt;
    if (edit_start <= b.content_start || old_edit_end > std::max(b.end, old_le)) return std::nullopt;
    const std::size_t d = definition_at(definitions, b.line_start);
    if (d < definitions.size() && definitions[d].at <= std::max(b.end, old_le)) return std::nullopt;
  }
  if (!later_lines_follow(blocks, k, old_le)) return std::nullopt;
  const Block& b = blocks[k];
  const std::uint64_t new_block_end = old_edit_end <= b.end ? b.end + shift : b.end;
  // Read through the edited line only: the rest of a long paragraph is searched where it lies.
  const std::string_view whole = text.to(le);
  if (whole[b.content_start] == '[' || text.holds('<', b.content_start, new_block_end)) return std::nullopt;
  // A blank opening a piece opens the line's content when only blanks and quote marks lie before it: the
  // edit would move the line's indent.
  const auto indent_kept = [&](const Piece& q) {
    if (whole[q.start] != ' ') return true;
    const char before = q.start == 0 ? '\n' : whole[q.start - 1];
    return before != ' ' && before != '>' && before != '\n' && before != '\r';
  };

  const auto p =
      std::partition_point(b.pieces.begin(), b.pieces.end(), [&](const Piece& q) { return q.end < old_edit_end; });
  if (p != b.pieces.end() && p->tag() == PieceKind::Tag::Text && p->kind.style.link == 0 && p->start < edit_start &&
      old_edit_end <= p->end) {
    const std::uint64_t new_end = p->end + shift;
    const std::string_view piece = whole.substr(p->start, new_end - p->start);
    if (new_end <= le && plain_run(piece) && indent_kept(*p)) {
      if (old_edit_end < p->end) {
        return grow_piece(blocks, definitions, k, static_cast<std::size_t>(p - b.pieces.begin()), shift);
      }
      // The piece ends its line, without a blank there before or after the edit.
      const auto next = p + 1;
      const char old_last = removed.empty() ? whole[edit_start - 1] : removed.back();
      if ((next == b.pieces.end() || next->tag() == PieceKind::Tag::LineBreak) && old_last != ' ' &&
          piece.back() != ' ') {
        return grow_piece(blocks, definitions, k, static_cast<std::size_t>(p - b.pieces.begin()), shift);
      }
    }
  }

  // The line's tail: a text piece, then at most a mark of blanks up to the line's end, where a line break
  // or the block's end follows.
  auto tp =
      std::partition_point(b.pieces.begin(), b.pieces.end(), [&](const Piece& x) { return x.start < edit_start; });
  if (tp == b.pieces.begin()) return std::nullopt;
  --tp;
  if (tp->tag() != PieceKind::Tag::Text) {
    if (tp == b.pieces.begin()) return std::nullopt;
    --tp;
  }
  const Piece text_piece = *tp;
  if (text_piece.tag() != PieceKind::Tag::Text || text_piece.kind.style.link != 0 || text_piece.kind.style.code != 0 ||
      text_piece.start >= edit_start || text_piece.end > old_le) {
    return std::nullopt;
  }
  // The mark of the blanks ending the line, when they are in the block.
  const bool old_gap = tp + 1 != b.pieces.end() && tp[1].start == text_piece.end && tp[1].end == old_le &&
                       text_piece.end < old_le &&
                       (tp[1].tag() == PieceKind::Tag::Mark || tp[1].tag() == PieceKind::Tag::InlineMark);
  const auto after = tp + (old_gap ? 2 : 1);
  const bool last_line = after == b.pieces.end();
  if (!last_line && (after->tag() != PieceKind::Tag::LineBreak || after->start != old_le)) return std::nullopt;
  // The tail holds only plain bytes before and after the edit (the bytes it took out were checked above).
  const std::string_view tail = whole.substr(text_piece.start, le - text_piece.start);
  if (!plain_run(tail) || !indent_kept(text_piece)) return std::nullopt;
  const auto text_end = [](std::string_view s) { return s.find_last_not_of(' ') + 1; };  // 0 when all blank
  std::string old_tail(tail.substr(0, edit_start - text_piece.start));
  old_tail += removed;
  old_tail += tail.substr(edit_start + inserted_length - text_piece.start);
  if (text_piece.start + text_end(old_tail) != text_piece.end) return std::nullopt;
  if (text_end(tail) == 0) return std::nullopt;
  const std::uint64_t new_text_end = text_piece.start + text_end(tail);
  const bool old_blanks = text_piece.end < old_le;

  // Whether the blanks ending the line, when there are some, make a piece of the block.
  bool blanks_in_block = true;
  if (!last_line) {
    if (old_gap != old_blanks) return std::nullopt;
  } else if (old_gap) {
    if (b.end != old_le) return std::nullopt;
  } else {
    if (b.end != text_piece.end) return std::nullopt;
    if (old_blanks) {
      blanks_in_block = false;
    } else if (new_text_end < le && b.list_depth != 0) {
      // A paragraph in a list: directly in an item (none in a quote around it) of a tight list, the block
      // ends with its text.
      if (b.quote_depth != 0 || !lists_tight_around(blocks, k)) return std::nullopt;
      blanks_in_block = false;
    }
  }
  const bool new_gap = blanks_in_block && new_text_end < le;
  // A new mark of blanks lies in the constructs around the text piece: only a piece outside every one is
  // known to have none.
  if (new_gap && !old_gap && !(text_piece.kind.style == Style{})) return std::nullopt;
  if (k + 1 < blocks.size() && blocks[k + 1].line_start < old_le) return std::nullopt;

  std::optional<Range> gap_construct;
  if (old_gap && tp[1].tag() == PieceKind::Tag::InlineMark) {
    const Range r = tp[1].payload();
    gap_construct = Range{r.start, r.end + shift};
  }
  const std::size_t j = static_cast<std::size_t>(tp - b.pieces.begin());
  const std::uint64_t block_end = !last_line ? b.end + shift : new_gap ? le : new_text_end;
  Block& edited = editable(blocks, k);
  std::vector<Piece>& out = edited.pieces;
  // The mark of the blanks, when it comes or goes, then the pieces after the line's tail moved.
  std::size_t rest = j + (old_gap ? 2 : 1);
  if (new_gap && !old_gap) {
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(j + 1), Piece{});
    ++rest;
  } else if (old_gap && !new_gap) {
    out.erase(out.begin() + static_cast<std::ptrdiff_t>(j + 1));
    --rest;
  }
  move_pieces_after(out, rest, text_piece, static_cast<std::uint32_t>(shift));
  out[j].end = static_cast<std::uint32_t>(new_text_end);
  if (new_gap)
    out[j + 1] = gap_construct ? Piece::inline_mark(new_text_end, le, *gap_construct) : Piece::mark(new_text_end, le);
  edited.end = block_end;
  shift_from(blocks, k + 1, shift);
  for (std::size_t i = definition_at(definitions, old_le); i < definitions.size(); ++i) definitions[i].at += shift;
  return Replaced{k, k + 1, k + 1, true};
}

// The kind of list marker opening a line at its first byte: the bullet ('-', '*' or '+'), or for an ordered
// marker (up to nine digits) the '.' or ')' after its digits, with 'o' added to tell it from a bullet; the
// marker must end the line or be followed by a blank. 0 when the line opens with no such marker.
int marker_key(std::string_view text, std::uint64_t at) {
  if (at >= text.size()) return 0;
  std::uint64_t i = at;
  int key = 0;
  if (text[i] == '-' || text[i] == '*' || text[i] == '+') {
    key = text[i];
    ++i;
  } else {
    while (i < text.size() && i - at < 9 && text[i] >= '0' && text[i] <= '9') ++i;
    if (i == at || i >= text.size() || (text[i] != '.' && text[i] != ')')) return 0;
    key = 256 * 'o' + text[i];
    ++i;
  }
  if (i < text.size() && text[i] != ' ' && text[i] != '\n') return 0;
  return key;
}

// Whether the item whose marker opens the line at `line` holds more than blanks on that line.
bool filled_item(std::string_view text, std::uint64_t line) {
  const std::uint64_t lf = std::min<std::uint64_t>(text.find('\n', line), text.size());
  const std::string_view l = text.substr(line, lf - line);
  const std::size_t marker = l.find(' ');
  return marker != std::string_view::npos && l.find_first_not_of(" \t", marker) != std::string_view::npos;
}

// Whether a block is the one block of a simple item of a top-level list: a paragraph directly in the item.
bool simple_item(const Block& b) {
  return b.kind == BlockKind::Paragraph && b.list_depth == 1 && b.quote_depth == 0 &&
         b.marker.tag != Marker::Tag::None && b.marker.tag != Marker::Tag::Heading;
}

// The blocks around an edit that a window parse of a few blocks may take the place of: from `first`, the
// block `back` blocks before the first one starting after the edit's start, to `end`, the first block
// starting after the edit's lines (a few blocks on at most). Every block from the one before `first`
// through `end` must pass `simple`. None when there are not enough blocks around the edit.
struct Around {
  std::size_t first = 0, end = 0;
};
template <typename List, typename Simple>
std::optional<Around> blocks_around(const List& blocks, std::uint64_t edit_start, std::uint64_t old_edit_end,
                                    std::size_t back, Simple simple) {
  const std::size_t m = count_while(blocks, [&](const Block& b) { return b.line_start < edit_start; });
  if (m < back + 1 || m >= blocks.size()) return std::nullopt;
  const std::size_t first = m - back;
  std::size_t j = m;
  while (j < blocks.size() && j < m + 4 && blocks[j].line_start <= old_edit_end) ++j;
  if (j >= blocks.size() || blocks[j].line_start <= old_edit_end) return std::nullopt;
  for (std::size_t i = first - 1; i <= j; ++i) {
    if (!simple(blocks[i])) return std::nullopt;
  }
  return Around{first, j};
}

// Puts the blocks of a window parsed as a small note (its offsets from 0) in place of the blocks `around`
// held, the window starting at `window_start`; the blocks after it and the definitions from `d0` on move by
// `shift`.
template <typename List>
Replaced put_window(List& blocks, Definitions& definitions, std::vector<Block> local, Around around,
                    std::uint64_t window_start, std::uint64_t shift, std::size_t d0) {
  shift_blocks(local.data(), local.data() + local.size(), window_start);
  shift_from(blocks, around.end, shift);
  const std::size_t new_end = around.first + local.size();
  put(blocks, around.first, around.end, std::move(local));
  for (std::size_t i = d0; i < definitions.size(); ++i) definitions[i].at += shift;
  return Replaced{around.first, around.end, new_end};
}

// An edit among the items of a tight top-level list whose items each hold one paragraph, that leaves them
// such items: a line break typed in an item (Enter, with or without the next item's marker), the first
// letters typed on a new item's line, a line emptied or two lines joined. Only a window of the items
// around the edit is parsed again, from the line of the item two before the edited line (which the edit
// leaves as it was) to that of the first item after the edit, as a small note of its own; its blocks take
// the place of the old ones.
//
// The small note's blocks are what a full parse gives when these hold:
// - the item before the window and the item right after it are simple items of the list, their lines
//   opening with the same marker as every line of the window that starts a block; each of them starts a
//   line with a non-empty item, which closes the item before it whatever it holds, as does the window's
//   first line, which the edit leaves as it was;
// - the window parses to simple items of one list (the same marker at the start of each block's line),
//   each starting the line after the one before it ends: no blank line, no other container, nothing that
//   could start another kind of block, and no item running on into another;
// - the whole list was tight (no blank line parts any of its blocks), so with none in the window it stays
//   tight, and tight items end their paragraphs where the small note does;
// - no definition was or is in the window (the small note resolves its references against the others);
// - in an ordered list, the window keeps its number of items and the items around it are numbered in one
//   run: the items after it keep their numbers, and those in it are numbered on from the one before.
// None when any of that does not hold.
template <typename List, typename Text>
std::optional<Replaced> reparse_items(List& blocks, Definitions& definitions, const Text& text,
                                      std::uint64_t edit_start, std::string_view removed,
                                      std::uint64_t inserted_length) {
  if (removed.find('\r') != std::string_view::npos) return std::nullopt;
  const std::uint64_t shift = inserted_length - removed.size();  // modular
  const std::uint64_t old_edit_end = edit_start + removed.size();
  const auto around = blocks_around(blocks, edit_start, old_edit_end, 2, simple_item);
  if (!around) return std::nullopt;
  const std::size_t first = around->first, j = around->end, m = first + 2;
  const Block& before = blocks[first - 1];
  const Block& after = blocks[j];
  const std::uint64_t window_start = blocks[first].line_start;
  const std::uint64_t old_window_end = after.line_start;
  const std::uint64_t window_end = old_window_end + shift;
  if (before.end + 1 != window_start || window_end <= window_start) return std::nullopt;
  const std::size_t d0 = definition_at(definitions, window_start);
  if (definition_at(definitions, old_window_end) != d0) return std::nullopt;

  // The window and the line after it, whose marker is read.
  const std::string_view head = through_line(text, window_end);
  if (head.size() <= window_end || head[window_end - 1] != '\n') return std::nullopt;
  const int key = marker_key(head, before.line_start);
  if (key == 0 || marker_key(head, window_end) != key) return std::nullopt;
  // The numbers of an ordered list's items, tasks included, run on from the item before the window (which
  // shows its number unless it is a task) through the item after it.
  const bool ordered = key >= 256;
  if (ordered && (before.marker.tag != Marker::Tag::Ordered || after.marker.tag != Marker::Tag::Ordered ||
                  after.marker.number != before.marker.number + (j - first + 1))) {
    return std::nullopt;
  }
  // The items around the window and its first are non-empty: blanks alone after the marker make none.
  if (!filled_item(head, before.line_start) || !filled_item(head, window_start) || !filled_item(head, window_end))
    return std::nullopt;
  const std::string_view window = head.substr(window_start, window_end - window_start);
  if (window.find('\r') != std::string_view::npos ||
      head.substr(before.line_start).find('\r') != std::string_view::npos)
    return std::nullopt;
  if (!lists_tight_around(blocks, m - 1)) return std::nullopt;

  const Outside outside(definitions, d0, d0);
  std::uint64_t work = 0;
  Blocks local = parse_part(window, false, outside, work);
  if (local.blocks.empty() || !local.definitions.empty()) return std::nullopt;
  if (ordered && local.blocks.size() != j - first) return std::nullopt;
  std::uint64_t next_line = 0;
  for (const Block& b : local.blocks) {
    if (!simple_item(b) || b.line_start != next_line || marker_key(window, b.line_start) != key) return std::nullopt;
    next_line = b.end + 1;
  }
  if (next_line != window.size()) return std::nullopt;

  for (std::size_t i = 0; i < local.blocks.size(); ++i) {
    Marker& marker = local.blocks[i].marker;
    if (marker.tag == Marker::Tag::Ordered) marker.number = before.marker.number + 1 + i;
  }
  return put_window(blocks, definitions, std::move(local.blocks), *around, window_start, shift, d0);
}

// Whether a block is a paragraph directly in a top-level block quote.
bool simple_quoted(const Block& b) {
  return b.kind == BlockKind::Paragraph && b.quote_depth == 1 && b.list_depth == 0 && b.marker.tag == Marker::Tag::None;
}

// Whether the line starting at `at` is a blank line of a top-level quote: '>' at its first byte, then
// blanks alone.
bool blank_quote_line(std::string_view text, std::uint64_t at) {
  if (at >= text.size() || text[at] != '>') return false;
  for (std::uint64_t i = at + 1; i < text.size() && text[i] != '\n'; ++i) {
    if (text[i] != ' ' && text[i] != '\t') return false;
  }
  return true;
}

// An edit among the paragraphs of a long top-level block quote that leaves them paragraphs of it: a line
// break typed (Enter, with the quote's marker), the first letters of a new line, a line emptied or two
// joined. Only a window of the paragraphs around the edit is parsed again, from the line of the paragraph
// holding the edit's start to that of the first paragraph after the edit, as a small note of its own; its
// blocks take the place of the old ones.
//
// The small note's blocks are what a full parse gives when these hold:
// - the paragraph before the window and the one right after it are paragraphs directly in the quote, and
//   the lines before the window and before the paragraph after it are blank lines of the quote ('>' and
//   blanks): each closes the paragraph above it, in the note and in the small one alike;
// - every line of the window, and the line after it, opens with '>' at its first byte: the quote runs on
//   through the window without a lazy line;
// - the window parses to paragraphs directly in one quote, or to none;
// - no definition was or is in the window (the small note resolves its references against the others).
// None when any of that does not hold.
template <typename List, typename Text>
std::optional<Replaced> reparse_quoted(List& blocks, Definitions& definitions, const Text& text,
                                       std::uint64_t edit_start, std::string_view removed,
                                       std::uint64_t inserted_length) {
  if (removed.find('\r') != std::string_view::npos) return std::nullopt;
  const std::uint64_t shift = inserted_length - removed.size();  // modular
  const std::uint64_t old_edit_end = edit_start + removed.size();
  const auto around = blocks_around(blocks, edit_start, old_edit_end, 1, simple_quoted);
  if (!around) return std::nullopt;
  const std::uint64_t window_start = blocks[around->first].line_start;
  const std::uint64_t old_window_end = blocks[around->end].line_start;
  const std::uint64_t window_end = old_window_end + shift;
  if (window_start < 2 || window_end <= window_start) return std::nullopt;
  const std::size_t d0 = definition_at(definitions, window_start);
  if (definition_at(definitions, old_window_end) != d0) return std::nullopt;

  // From the line before the window through the line after it.
  const std::string_view head = through_line(text, window_end);
  if (head.size() <= window_end || head[window_end - 1] != '\n' || head[window_start - 1] != '\n') return std::nullopt;
  if (!blank_quote_line(head, line_start(head, window_start - 1)) ||
      !blank_quote_line(head, line_start(head, window_end - 1)) || head[window_end] != '>')
    return std::nullopt;
  const std::string_view window = head.substr(window_start, window_end - window_start);
  if (window.find('\r') != std::string_view::npos) return std::nullopt;
  for (std::uint64_t at = 0; at < window.size();) {
    if (window[at] != '>') return std::nullopt;
    const std::uint64_t lf = window.find('\n', at);
    if (lf == std::string_view::npos) break;
    at = lf + 1;
  }

  const Outside outside(definitions, d0, d0);
  std::uint64_t work = 0;
  Blocks local = parse_part(window, false, outside, work);
  if (!local.definitions.empty()) return std::nullopt;
  for (const Block& b : local.blocks) {
    if (!simple_quoted(b)) return std::nullopt;
  }
  return put_window(blocks, definitions, std::move(local.blocks), *around, window_start, shift, d0);
}

// Whether a block is the first block of an item of a top-level list and lies on the item's first line: a
// non-empty paragraph directly in the item, carrying its marker (an item whose first line opens another
// container gives its marker to an empty paragraph after its other blocks). The blocks before it in the
// list then belong to the items before, those after it to its item and the ones after.
bool item_start(const Block& b) { return simple_item(b) && b.end > b.content_start; }

// The marker key (see marker_key) of the line starting at `at`, read across a gap buffer's gap.
template <typename Text>
int marker_key_at(const Text& text, std::uint64_t at) {
  char line[12];
  std::size_t n = 0;
  for (; n < sizeof line && at + n < text.size(); ++n) line[n] = text.at(at + n);
  return marker_key(std::string_view(line, n), 0);
}

// Whether a paragraph directly in an item of a top-level list is the same block whether the list is tight
// or loose (true for every other block), `at(i)` reading the note's byte i and the block's offsets short by
// `delta` (modular; its pieces' too). A loose list's paragraph is a block from the paragraph's start to its
// end; a tight one's has no events of its own and runs from the start of its first inline event to the end
// of its last. They differ when bytes that make no event open or close the paragraph: an escape's backslash
// first (shown as a mark piece first in a loose list's block, as a backslash right before the content in a
// tight one's), or blanks after its last text (a mark piece last in a loose one's, no line end right after
// the block in a tight one's). A task box's paragraph starts after the box either way; one with no text
// is not told apart.
template <typename At>
bool tightness_neutral(const Block& b, std::uint64_t delta, std::uint64_t size, const At& at) {
  if (b.kind != BlockKind::Paragraph || b.list_depth != 1 || b.quote_depth != 0) return true;
  if (b.pieces.empty()) return b.marker.tag != Marker::Tag::Task;
  const Piece& first = b.pieces.front();
  const Piece& last = b.pieces.back();
  if (first.tag() == PieceKind::Tag::Mark) return false;
  if (last.tag() != PieceKind::Tag::Text && !(last.tag() == PieceKind::Tag::InlineMark && last.payload_tail == 0))
    return false;
  const std::uint64_t content = b.content_start + delta;
  const std::uint64_t end = b.end + delta;
  if (content > 0 && at(content - 1) == '\\') return false;
  return end >= size || at(end) == '\n' || at(end) == '\r';
}

// An edit among the items of a long top-level list, of any kind (loose, ordered, with nested lists, items
// of several blocks), that leaves the items around it items of the list: a line break typed (Enter, with or
// without the next item's marker, or Shift-Enter, which may leave a blank line), the first letters of a new
// line, an item inserted, emptied or removed, lines joined. Only a window of whole items is parsed again:
// from the line of the item holding the edit's start to that of the first item after the edit, as a small
// note of its own followed by one more line, a one-word item of the list's marker (the window's last item
// is then closed by an item line and has an item after it, as in the note). Its blocks take the place of
// the old ones.
//
// Items are found by their first blocks (see item_start) and the marker opening their lines at the first
// byte. The small note's blocks are what a full parse gives when these hold:
// - the window's first line and the line after it open, at their first byte, items that are not empty and
//   have the marker of the item before the window (in the list, as every block between them is, and no
//   definition, which would end the list without a block, nor a lone carriage return, which would end a
//   line): each closes whatever the item before it holds, so the window's items are made of the same lines
//   in the small note as in the note, and the items around the window are the same items before and after
//   the edit;
// - the window parses to one list, every block of it in the list, no definition and no carriage return in
//   it, and none was there (the small note resolves its references against the others);
// - the list's tightness: the list is loose when a blank line parts two of its items or two blocks of an
//   item, wherever it is; the window's items, each followed by an item, part that way in the small note
//   exactly where they do in the note. The same parse of the window before the edit tells whether they did.
//   When the window's items are loose before and after, the whole list is loose before and after, and every
//   block is what the small note gives. Otherwise the whole list may be tight or loose, which changes the
//   blocks of the paragraphs directly in its items only in a few ways (see tightness_neutral): the window's
//   blocks must be the same either way, and when the window's tightness changed (a blank line made or
//   removed), so must every other block of the list, which one pass over the stored blocks, parsing
//   nothing, checks;
// - in an ordered list, the items number on from the window's first item, whose number the edit cannot
//   change (it leaves the item's digits): the window's blocks are renumbered from it, and when the window's count of
//   items changed, one pass over the stored blocks after it renumbers the list's later items in place, parsing nothing
//   (these blocks are then among those replaced, for readers to see their new numbers). The pass ends with the list: at
//   a block outside every list or an item of another marker (read beside its text or at its line's start); a
//   definition, or a line a lone carriage return may split, on the way gives up.
// None when any of that does not hold, or the edit lies near the list's start.
template <typename List, typename Text>
std::optional<Replaced> reparse_list_items(List& blocks, Definitions& definitions, const Text& text,
                                           std::uint64_t edit_start, std::string_view removed,
                                           std::uint64_t inserted_length) {
  if (removed.find('\r') != std::string_view::npos) return std::nullopt;
  const std::uint64_t shift = inserted_length - removed.size();  // modular
  const std::uint64_t old_edit_end = edit_start + removed.size();
  const std::size_t m = count_while(blocks, [&](const Block& b) { return b.line_start < edit_start; });
  if (m == 0 || m >= blocks.size()) return std::nullopt;
  // The items around the edit, found among a bounded number of blocks read as they are stored.
  constexpr std::size_t kReach = 512;
  const auto in_list = [&](std::size_t i) { return stored(blocks, i).first->list_depth != 0; };
  const auto starts_item = [&](std::size_t i) { return item_start(*stored(blocks, i).first); };
  const auto line_of = [&](std::size_t i) {
    const auto [b, delta] = stored(blocks, i);
    return b->line_start + delta;
  };
  std::size_t first = m;  // the window's first item
  for (std::size_t i = m; i-- > 0 && m - i <= kReach;) {
    if (!in_list(i)) return std::nullopt;
    if (starts_item(i) && line_of(i) < edit_start) {
      first = i;
      break;
    }
  }
  std::size_t before = m;  // the item before the window
  for (std::size_t i = first; i-- > 0 && first - i <= kReach && first < m;) {
    if (!in_list(i)) return std::nullopt;
    if (starts_item(i)) {
      before = i;
      break;
    }
  }
  if (first >= m || before >= m) return std::nullopt;
  std::size_t end = blocks.size();  // the item after the window
  for (std::size_t i = first + 1; i < blocks.size() && i - first <= kReach; ++i) {
    if (!in_list(i)) return std::nullopt;
    if (i >= m && starts_item(i) && line_of(i) > old_edit_end) {
      end = i;
      break;
    }
  }
  if (end >= blocks.size()) return std::nullopt;

  const std::uint64_t before_line = line_of(before);
  const std::uint64_t window_start = line_of(first);
  const std::uint64_t old_window_end = line_of(end);
  const std::uint64_t window_end = old_window_end + shift;
  if (window_end <= window_start) return std::nullopt;
  // A definition outside every item would end the list and make no block: none lies between the item
  // before the window and the window's end.
  const std::size_t d0 = definition_at(definitions, window_start);
  if (definition_at(definitions, before_line) != d0 || definition_at(definitions, old_window_end) != d0)
    return std::nullopt;

  // From the item before the window through the line after it.
  const std::string_view head = through_line(text, window_end);
  if (head.size() <= window_end || head[window_end - 1] != '\n') return std::nullopt;
  const int key = marker_key(head, before_line);
  if (key == 0 || marker_key(head, window_start) != key || marker_key(head, window_end) != key) return std::nullopt;
  if (!filled_item(head, window_start) || !filled_item(head, window_end)) return std::nullopt;
  // A lone carriage return ends a line for the parser, not for line starts.
  if (head.substr(before_line).find('\r') != std::string_view::npos) return std::nullopt;
  const bool ordered = key >= 256;
  const Block& first_block = blocks[first];
  if (ordered && first_block.marker.tag != Marker::Tag::Ordered) return std::nullopt;
  // Its number is that of the item before it plus one, or, should an item the scan above passed over have
  // started another list, its own digits: the edit leaves them as they were.
  if (ordered) {
    std::uint64_t digits_end = window_start;
    while (head[digits_end] >= '0' && head[digits_end] <= '9') ++digits_end;
    if (edit_start <= digits_end) return std::nullopt;
  }
  const std::uint64_t first_number = first_block.marker.number;

  // The small notes: the window now and as it was, each followed by an item of the list.
  const std::string_view window = head.substr(window_start, window_end - window_start);
  const std::string closing =
      ordered ? std::string("1") + static_cast<char>(key & 0xff) + " x" : std::string(1, static_cast<char>(key)) + " x";
  std::string now(window);
  now += closing;
  std::string was(window.substr(0, edit_start - window_start));
  was += removed;
  was += window.substr(edit_start + inserted_length - window_start);
  was += closing;
  if (marker_key(was, 0) != key) return std::nullopt;

  const Outside outside(definitions, d0, d0);
  std::uint64_t work = 0;
  TopLists top_now, top_was;
  Blocks local = parse_part(now, false, outside, work, &top_now);
  parse_part(was, false, outside, work, &top_was);
  if (top_now.lists != 1 || top_was.lists != 1 || !local.definitions.empty() || local.blocks.empty())
    return std::nullopt;
  // The closing item's paragraph is the small note's last block; the others lie in the window, in the list.
  const Block& closer = local.blocks.back();
  if (!simple_item(closer) || closer.line_start != window.size() || closer.end != now.size()) return std::nullopt;
  local.blocks.pop_back();
  for (const Block& b : local.blocks) {
    if (b.list_depth == 0 || b.end >= window.size()) return std::nullopt;
  }

  // Tightness.
  const bool loose_now = !top_now.tight;
  const bool loose_was = !top_was.tight;
  if (!loose_now || !loose_was) {
    const auto at = [&](std::uint64_t i) { return now[i]; };
    for (const Block& b : local.blocks) {
      if (!tightness_neutral(b, 0, now.size(), at)) return std::nullopt;
    }
  }
  if (loose_now != loose_was) {
    const auto at = [&](std::uint64_t i) { return text.at(i); };
    const std::uint64_t size = text.size();
    for (std::size_t i = first; i-- > 0;) {
      const auto [b, delta] = stored(blocks, i);
      if (b->list_depth == 0) break;
      if (!tightness_neutral(*b, delta, size, at)) return std::nullopt;
    }
    for (std::size_t i = end; i < blocks.size(); ++i) {
      const auto [b, delta] = stored(blocks, i);
      if (b->list_depth == 0) break;
      if (!tightness_neutral(*b, delta + shift, size, at)) return std::nullopt;
    }
  }

  // Numbers.
  std::size_t renumbered_end = end;
  const std::uint64_t added = top_now.items - top_was.items;  // modular
  if (ordered) {
    for (Block& b : local.blocks) {
      if (b.list_depth == 1 && b.marker.tag == Marker::Tag::Ordered)
        b.marker.number = b.marker.number - top_now.first_number + first_number;
    }
    if (added != 0) {
      // The list's later items, up to the first block outside every list or the first item of another list,
      // in one pass; the numbers it changed are put back when it finds it cannot tell where the list ends.
      const auto renumber = [&](std::size_t from, std::size_t to, std::uint64_t by) {
        for (std::size_t i = from; i < to; ++i) {
          const Block& b = *stored(blocks, i).first;
          if (b.list_depth == 1 && b.marker.tag == Marker::Tag::Ordered) edit_marker(blocks, i).number += by;
        }
      };
      // The first definition after the window (offsets before the edit), which may end the list.
      const std::uint64_t next_definition = d0 < definitions.size() ? definitions[d0].at : UINT64_MAX;
      for (; renumbered_end < blocks.size(); ++renumbered_end) {
        const auto [b, delta] = stored(blocks, renumbered_end);
        if (b->list_depth == 0) break;
        if (b->line_start + delta > next_definition) {
          renumber(end, renumbered_end, std::uint64_t{0} - added);
          return std::nullopt;
        }
        if (b->list_depth != 1 || b->marker.tag == Marker::Tag::None || b->marker.tag == Marker::Tag::Heading) continue;
        // A bulleted item: another list.
        if (b->marker.tag == Marker::Tag::Bullet) break;
        // An ordered item's paragraph opening its line right after the marker and one blank shows the
        // marker's delimiter right before it; other items are read from their line's start, unless a lone
        // carriage return may have started the item after it.
        const std::uint64_t line = b->line_start + delta + shift;
        const std::uint64_t content = b->content_start + delta + shift;
        const bool plain = b->marker.tag == Marker::Tag::Ordered && b->end > b->content_start && content >= 2 &&
                           text.at(content - 1) == ' ' && text.at(content - 2) == static_cast<char>(key & 0xff);
        const int k = plain ? key : text.holds('\r', line, b->end + delta + shift) ? 0 : marker_key_at(text, line);
        if (k == 0) {
          renumber(end, renumbered_end, std::uint64_t{0} - added);
          return std::nullopt;
        }
        if (k != key) break;
        if (b->marker.tag == Marker::Tag::Ordered) edit_marker(blocks, renumbered_end).number += added;
      }
    }
  }
  const Replaced out =
      put_window(blocks, definitions, std::move(local.blocks), Around{first, end}, window_start, shift, d0);
  return Replaced{out.first, renumbered_end, out.new_end + (renumbered_end - end)};
}

// Reads only what it needs around the edit through `text.to`, so that a gap buffer moves its gap by the
// size of the window, not of the note.
template <typename List, typename Text>
Replaced reparse_list(List& blocks, Definitions& definitions, const Text& text, std::uint64_t edit_start,
                      std::string_view removed, std::uint64_t inserted_length) {
  const auto full = [&] {
    const std::size_t old_size = blocks.size();
    parse_all(blocks, definitions, text.to(text.size()));
    return Replaced{0, old_size, blocks.size()};
  };
  const std::uint64_t size = text.size();
  const std::uint64_t shift = inserted_length - removed.size();  // modular
  const std::uint64_t old_edit_end = edit_start + removed.size();
  const std::size_t old_count = blocks.size();

  if (blocks.empty()) return full();

  if (size > 2 && text.to(3) == "---") {
    const Block& first = blocks.front();
    if (first.kind == BlockKind::Raw && first.line_start == 0) {
      std::uint64_t f = first.end;
      if (f > edit_start) f += shift;
      // The front matter ends where it ended unless the edit touched it: reading through the line after its
      // old end tells (a closing line further on would have to follow that line).
      const std::string_view head = f < 3 ? text.to(size) : through_line(text, f - 3);
      const auto fm = front_matter_end(head);
      if (!fm || *fm != f) return full();
    } else if (front_matter_end(text.to(size))) {
      return full();
    }
  }

  if (auto in_line = reparse_line(blocks, definitions, text, edit_start, removed, inserted_length)) return *in_line;
  if (auto in_line = reparse_paragraph_line(blocks, definitions, text, edit_start, removed, inserted_length))
    return *in_line;
  if (auto items = reparse_list_items(blocks, definitions, text, edit_start, removed, inserted_length)) return *items;
  if (auto items = reparse_items(blocks, definitions, text, edit_start, removed, inserted_length)) return *items;
  if (auto quoted = reparse_quoted(blocks, definitions, text, edit_start, removed, inserted_length)) return *quoted;

  // m: the number of blocks whose line start lies before the edit. Line starts only mostly rise: the empty
  // paragraph of a list item sits on the item's first line, after the item's other blocks. Any m the search
  // lands on is sound, because both walks below check the edit's position themselves.
  const std::size_t m = count_while(blocks, [&](const Block& b) { return b.line_start < edit_start; });
  // Whether block b, its line now starting at `at`, is a safe boundary; reads what safe_boundary reads: the
  // line before, the block's lead and the byte after it.
  const auto safe_at = [&](const Block& b, std::uint64_t at) {
    return safe_boundary(b, text.to(at + (b.content_start - b.line_start) + 1), at);
  };
  std::size_t first_replaced = 0;
  std::uint64_t window_start = 0;
  for (std::size_t k = m; k-- > 0;) {
    const Block& b = blocks[k];
    if (b.end < edit_start && safe_at(b, b.line_start)) {
      if (k > 0) {
        first_replaced = k;
        window_start = b.line_start;
      }
      break;
    }
  }

  std::size_t first_kept = blocks.size();
  std::uint64_t window_end = size;
  std::uint64_t old_window_end = size - shift;
  // A block kept after the window must have followed the same blank line before the edit: a line that
  // continued a paragraph (a definition's, say) was stored as a paragraph of its own, but after a blank
  // line the edit made it may start another block ("2. item" a list). So the line feed before that blank
  // line lies past the inserted text.
  const auto kept_at = [&](const Block& b, std::uint64_t at) {
    if (!safe_at(b, at) || at == 0) return false;
    const std::uint64_t blank = line_start(text.to(at), at - 1);
    return blank > edit_start + inserted_length;
  };
  for (std::size_t j = m; j < blocks.size(); ++j) {
    const Block& b = blocks[j];
    if (b.line_start > old_edit_end && kept_at(b, b.line_start + shift)) {
      first_kept = j;
      window_end = b.line_start + shift;
      old_window_end = b.line_start;
      break;
    }
  }

  // The window's definitions go; its parse finds those it now holds.
  const std::size_t defs_from = definition_at(definitions, window_start);
  const std::size_t defs_to = definition_at(definitions, old_window_end);
  const Outside outside(definitions, defs_from, defs_to);
  const std::string_view window = text.to(window_end).substr(window_start);
  std::uint64_t work = 0;
  Blocks local = parse_part(window, window_start == 0, outside, work);
  if (!local.blocks.empty() && first_kept < blocks.size()) {
    const BlockKind last = local.blocks.back().kind;
    if (last == BlockKind::CodeBlock || last == BlockKind::Table || last == BlockKind::Raw) return full();
  }
  for (markdown::Label& d : local.definitions) d.at += window_start;
  const Definitions before(definitions.begin() + static_cast<std::ptrdiff_t>(defs_from),
                           definitions.begin() + static_cast<std::ptrdiff_t>(defs_to));
  const std::uint32_t changed = changed_labels(outside, before, local.definitions);

  shift_blocks(local.blocks.data(), local.blocks.data() + local.blocks.size(), window_start);
  shift_from(blocks, first_kept, shift);
  const std::size_t new_end = first_replaced + local.blocks.size();
  put(blocks, first_replaced, first_kept, std::move(local.blocks));
  for (std::size_t i = defs_to; i < definitions.size(); ++i) definitions[i].at += shift;
  definitions.erase(definitions.begin() + static_cast<std::ptrdiff_t>(defs_from),
                    definitions.begin() + static_cast<std::ptrdiff_t>(defs_to));
  definitions.insert(definitions.begin() + static_cast<std::ptrdiff_t>(defs_from), local.definitions.begin(),
                     local.definitions.end());
  Replaced out{first_replaced, first_kept, new_end};
  if (changed == 0) return out;

  // A label came or went: the blocks outside the window that looked it up resolve differently. Each is
  // parsed again in a window of its own, as after an empty edit there, last first so that the indices of the
  // earlier ones hold.
  const std::vector<std::size_t> affected = referencing(blocks, changed);
  // Past a point, one pass over the note costs less than a window per block.
  if (affected.size() > blocks.size() / 16 + 64) {
    parse_all(blocks, definitions, text.to(text.size()));
    return Replaced{0, old_count, blocks.size()};
  }
  std::size_t low = out.first;
  std::size_t high_old = out.old_end;
  std::size_t high_new = out.new_end;
  std::size_t done_from = blocks.size();
  for (std::size_t i = affected.size(); i-- > 0;) {
    const std::size_t k = affected[i];
    if (k >= first_replaced && k < new_end) continue;
    if (k >= done_from) continue;
    const std::size_t before_size = blocks.size();
    const Replaced again = reparse_list(blocks, definitions, text, blocks[k].line_start, {}, 0);
    if (again.first == 0 && again.old_end == before_size && again.new_end == blocks.size()) {
      return Replaced{0, old_count, blocks.size()};
    }
    done_from = again.first;
    // Union of what was replaced, counted in the list before the edit for old_end and after it for new_end.
    const std::ptrdiff_t grew = static_cast<std::ptrdiff_t>(again.new_end) - static_cast<std::ptrdiff_t>(again.old_end);
    low = std::min(low, again.first);
    if (again.old_end > high_new) {
      high_old += again.old_end - high_new;
      high_new = again.old_end;
    }
    high_new = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(high_new) + grew);
  }
  return Replaced{low, high_old, high_new};
}

}  // namespace

Replaced reparse(std::vector<Block>& blocks, Definitions& definitions, std::string_view text, std::uint64_t edit_start,
                 std::string_view removed, std::uint64_t inserted_length) {
  return reparse_list(blocks, definitions, WholeText{text}, edit_start, removed, inserted_length);
}

Replaced reparse(BlockList& blocks, Definitions& definitions, std::string_view text, std::uint64_t edit_start,
                 std::string_view removed, std::uint64_t inserted_length) {
  return reparse_list(blocks, definitions, WholeText{text}, edit_start, removed, inserted_length);
}

Replaced reparse(BlockList& blocks, Definitions& definitions, const NoteText& text, std::uint64_t edit_start,
                 std::string_view removed, std::uint64_t inserted_length) {
  return reparse_list(blocks, definitions, text, edit_start, removed, inserted_length);
}

}  // namespace block
}  // namespace pennet_doc
