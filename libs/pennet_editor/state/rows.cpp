// Blank rows (the empty lines between blocks where the caret can stand) and the row queries the view lays
// out with. Every query is a binary search: the view asks for every visible row of every frame, and a note
// may hold tens of thousands of blank rows.
#include <algorithm>

#include "base/unicode.h"
#include "base/utf8.h"
#include "pennet_editor/state.h"

namespace pennet_editor::state {
namespace {

// One blank line of a run: its start and the last offset it covers.
struct Line {
  Offset start = 0;
  Offset end = 0;
};

// Emits the interior lines of a run of blank lines: the first row also covers the run's first line and the
// last row its last line, so a run of three is one row.
void flush_blank_rows(std::vector<Line>& run, std::uint64_t next_block, std::vector<Blank>& out) {
  const std::size_t k = run.size();
  for (std::size_t i = 1; k >= 3 && i + 1 < k; ++i) {
    out.push_back(Blank{i == 1 ? run[0].start : run[i].start, i + 2 == k ? run[k - 1].end : run[i].end, run[i].start,
                        next_block});
  }
  run.clear();
}

// Walks the lines of the gap [start, end) between two blocks (end may be one past the text).
// `run` is scratch space, empty on entry and on return.
void blank_run(std::string_view text, Offset start, Offset end, std::uint64_t next_block, std::vector<Line>& run,
               std::vector<Blank>& out) {
  if (end <= start || end - start <= 2) return;
  Offset at = start;
  while (true) {
    const auto lf = text.find('\n', at);
    const Offset line_end = lf == std::string_view::npos ? text.size() : lf;
    const std::string_view line = text.substr(at, line_end - at);
    if (all_white_space(line)) {
      const bool cr = !line.empty() && text[line_end - 1] == '\r';
      run.push_back(Line{at, line_end - (cr ? 1 : 0)});
    } else {
      flush_blank_rows(run, next_block, out);
    }
    if (lf == std::string_view::npos || lf + 1 >= end) break;
    at = lf + 1;
  }
  flush_blank_rows(run, next_block, out);
}

// The offset just after the line break that follows a block's end; one past the text when the block ends it.
Offset after_line_break(std::string_view text, Offset end) {
  if (end >= text.size()) return text.size() + 1;
  if (text[end] == '\n') return end + 1;
  if (text.compare(end, 2, "\r\n") == 0) return end + 2;
  const auto lf = text.find('\n', end);
  return lf == std::string_view::npos ? text.size() + 1 : lf + 1;
}

}  // namespace

bool all_white_space(std::string_view text) {
  for (std::uint64_t i = 0; i < text.size();) {
    const auto d = base::utf8::decode(text, i);
    if (!base::unicode::is_white_space(d.cp)) return false;
    i += d.length;
  }
  return true;
}

bool line_is_blank(std::string_view text, Offset line_start) {
  if (line_start > text.size()) return false;
  const auto lf = text.find('\n', line_start);
  const Offset line_end = lf == std::string_view::npos ? text.size() : lf;
  return all_white_space(text.substr(line_start, line_end - line_start));
}

namespace {

// Appends the blank rows of gaps [from, to]: gap k lies before block k, the last one after the last block.
template <typename BlockList>
void gap_rows(std::string_view text, const BlockList& blocks, std::size_t from, std::size_t to,
              std::vector<Blank>& out) {
  std::vector<Line> run;
  for (std::size_t k = from; k <= to; ++k) {
    const Offset gap_start = k == 0 ? 0 : after_line_break(text, blocks[k - 1].end);
    const Offset gap_end = k < blocks.size() ? blocks[k].line_start : text.size() + 1;
    blank_run(text, gap_start, gap_end, k, run, out);
  }
}

}  // namespace

std::vector<Blank> blank_rows(std::string_view text, const std::vector<pennet_doc::Block>& blocks) {
  std::vector<Blank> out;
  gap_rows(text, blocks, 0, blocks.size(), out);
  return out;
}

std::vector<Blank> blank_rows(std::string_view text, const pennet_doc::BlockList& blocks) {
  std::vector<Blank> out;
  gap_rows(text, blocks, 0, blocks.size(), out);
  return out;
}

void update_blank_rows(std::vector<Blank>& blanks, std::string_view text, const pennet_doc::BlockList& blocks,
                       const pennet_doc::block::Replaced& replaced, std::uint64_t shift) {
  if (replaced.in_line) {
    // The gaps after the edited block move with the edit; the text is not read.
    const auto after = std::partition_point(blanks.begin(), blanks.end(),
                                            [&](const Blank& b) { return b.next_block <= replaced.first; });
    for (auto it = after; it != blanks.end(); ++it) {
      it->start += shift;
      it->end += shift;
      it->caret += shift;
    }
    return;
  }
  // The rows of gaps [first, old_end] go; the gaps [first, new_end] around the new blocks are walked again.
  const auto lo =
      std::partition_point(blanks.begin(), blanks.end(), [&](const Blank& b) { return b.next_block < replaced.first; });
  const auto hi =
      std::partition_point(lo, blanks.end(), [&](const Blank& b) { return b.next_block <= replaced.old_end; });
  // Later gaps keep their text: their rows only move (counts and offsets modular, like the shift).
  const std::uint64_t moved = replaced.new_end - replaced.old_end;
  for (auto it = hi; it != blanks.end(); ++it) {
    it->start += shift;
    it->end += shift;
    it->caret += shift;
    it->next_block += moved;
  }
  std::vector<Blank> fresh;
  gap_rows(text, blocks, replaced.first, replaced.new_end, fresh);
  const auto at = blanks.erase(lo, hi);
  blanks.insert(at, fresh.begin(), fresh.end());
}

InBlank in_blank(const std::vector<Blank>& blanks, Offset p) {
  const auto it = std::partition_point(blanks.begin(), blanks.end(), [&](const Blank& b) { return b.start <= p; });
  if (it == blanks.begin()) return {};
  const auto k = static_cast<std::uint64_t>(it - blanks.begin()) - 1;
  return {blanks[k].end >= p, k};
}

std::optional<std::uint64_t> Document::block_at(Offset p) const {
  const std::size_t k = blocks_.partition_point([&](const pennet_doc::Block& b) { return b.end < p; });
  if (k == blocks_.size() || blocks_[k].content_start > p) return std::nullopt;
  return k;
}

bool Document::has_caret_row() const { return !block_at(head_) && !in_blank(blanks_, head_).inside; }

std::uint64_t Document::rows_before(Offset p) const {
  const std::size_t b = blocks_.partition_point([&](const pennet_doc::Block& x) { return x.end < p; });
  const auto r = std::partition_point(blanks_.begin(), blanks_.end(), [&](const Blank& x) { return x.end < p; });
  return b + static_cast<std::uint64_t>(r - blanks_.begin());
}

DocRow Document::row(std::uint64_t i) const {
  ++row_calls_;
  if (has_caret_row()) {
    const std::uint64_t f = rows_before(head_);
    if (i == f) return DocRow::caret_row(head_);
    if (i > f) --i;
  }
  // Blank k sits at row next_block + k, which grows strictly with k: count the blanks above row i.
  std::uint64_t lo = 0;
  std::uint64_t hi = blanks_.size();
  while (lo < hi) {
    const std::uint64_t mid = lo + (hi - lo) / 2;
    if (blanks_[mid].next_block + mid < i) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (lo < blanks_.size() && blanks_[lo].next_block + lo == i) return DocRow::blank(blanks_[lo]);
  return DocRow::of_block(i - lo);
}

std::uint64_t Document::row_of(Offset p) const {
  std::optional<std::uint64_t> r;
  if (const auto b = block_at(p)) {
    const auto upto =
        std::partition_point(blanks_.begin(), blanks_.end(), [&](const Blank& x) { return x.next_block <= *b; });
    r = *b + static_cast<std::uint64_t>(upto - blanks_.begin());
  } else if (const auto in = in_blank(blanks_, p); in.inside) {
    r = in.index + blanks_[in.index].next_block;
  }
  if (!has_caret_row()) return r ? *r : rows_before(p);
  const std::uint64_t f = rows_before(head_);
  if (!r) return f;
  return *r >= f ? *r + 1 : *r;
}

}  // namespace pennet_editor::state
