#pragma once
// A note seen as a flat list of top-level blocks, each with inline pieces that classify every byte of its
// content, and the incremental reparse that keeps that list up to date after an edit.
//
// Everything here is pure: no I/O, no state, no errors. Offsets are UTF-8 byte offsets into the whole note
// text and lie on character boundaries. Texts are under 4 GiB (notes are far smaller): a piece keeps its
// offsets in 32 bits.

#include <algorithm>
#include <cassert>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "markdown/parser.h"
#include "pennet_doc/note_text.h"

namespace pennet_doc {

// Inline style flags of a run of text, each 0 or 1.
struct Style {
  std::uint8_t strong = 0;
  std::uint8_t emphasis = 0;
  std::uint8_t strikethrough = 0;
  std::uint8_t code = 0;
  std::uint8_t link = 0;

  bool operator==(const Style&) const = default;
};

// What leads a block: nothing, a heading level, a bullet, an ordered number or a task box.
struct Marker {
  enum class Tag : std::uint8_t { None = 0, Heading = 1, Bullet = 2, Ordered = 3, Task = 4 };

  Tag tag = Tag::None;
  std::uint8_t level = 0;    // heading: 1 to 6
  bool checked = false;      // task
  std::uint64_t number = 0;  // ordered: the number the item shows

  static Marker none() { return {}; }
  static Marker heading(std::uint8_t level) { return {Tag::Heading, level, false, 0}; }
  static Marker bullet() { return {Tag::Bullet, 0, false, 0}; }
  static Marker ordered(std::uint64_t number) { return {Tag::Ordered, 0, false, number}; }
  static Marker task(bool checked) { return {Tag::Task, 0, checked, 0}; }

  bool operator==(const Marker&) const = default;
};

enum class BlockKind : std::uint8_t { Paragraph = 0, Heading = 1, CodeBlock = 2, Rule = 3, Table = 4, Raw = 5 };

// A byte range [start, end) of the note.
struct Range {
  std::uint64_t start = 0;
  std::uint64_t end = 0;

  bool operator==(const Range&) const = default;
};

// How a piece is classified. The payload range of an inline mark (the construct it belongs to) and of a
// fence line (its info string) lives in the Piece, see Piece::payload().
struct PieceKind {
  enum class Tag : std::uint8_t {
    Text = 0,        // styled text: content, with `style`
    LineBreak = 1,   // one line feed ending a line inside the block
    InlineMark = 2,  // markup inside an inline construct; payload: the construct's range
    Mark = 3,        // markup outside every inline construct
    Fence = 4,       // a whole code-fence line without its line feed; payload: the info string's range
    Prefix = 5,      // container markup at the start of a continuation line
  };

  Tag tag = Tag::Text;
  Style style;  // styled text only

  bool operator==(const PieceKind&) const = default;
};

// One classified run [start, end) of a block's source. Kept to 24 bytes, as a large note holds millions: the
// offsets take 32 bits, and the payload is stored as two distances from the piece's own range (the construct
// around an inline mark reaches before and after it; an info string lies inside its fence line), so shifting
// a piece never touches it.
struct Piece {
  PieceKind kind;
  std::uint32_t payload_lead = 0;
  std::uint32_t payload_tail = 0;
  std::uint32_t start = 0;
  std::uint32_t end = 0;

  static Piece text(std::uint64_t start, std::uint64_t end, Style style);
  static Piece line_break(std::uint64_t start, std::uint64_t end);
  // `construct` contains [start, end).
  static Piece inline_mark(std::uint64_t start, std::uint64_t end, Range construct);
  static Piece mark(std::uint64_t start, std::uint64_t end);
  // `info` lies inside [start, end).
  static Piece fence(std::uint64_t start, std::uint64_t end, Range info);
  static Piece prefix(std::uint64_t start, std::uint64_t end);

  PieceKind::Tag tag() const { return kind.tag; }
  // The construct's range for an inline mark, the info string's range for a fence line, else empty.
  Range payload() const;

  bool operator==(const Piece&) const = default;
};

static_assert(sizeof(Piece) == 24);

// The constructors are defined here so that the parser, which makes millions of pieces for a large note,
// builds them in place. Offsets are narrowed to the piece's 32 bits here, once.
namespace piece_detail {
inline Piece make(PieceKind kind, std::uint64_t lead, std::uint64_t tail, std::uint64_t start, std::uint64_t end) {
  return {kind, static_cast<std::uint32_t>(lead), static_cast<std::uint32_t>(tail), static_cast<std::uint32_t>(start),
          static_cast<std::uint32_t>(end)};
}
}  // namespace piece_detail

inline Piece Piece::text(std::uint64_t start, std::uint64_t end, Style style) {
  return piece_detail::make({PieceKind::Tag::Text, style}, 0, 0, start, end);
}

inline Piece Piece::line_break(std::uint64_t start, std::uint64_t end) {
  return piece_detail::make({PieceKind::Tag::LineBreak, {}}, 0, 0, start, end);
}

inline Piece Piece::inline_mark(std::uint64_t start, std::uint64_t end, Range construct) {
  assert(construct.start <= start && end <= construct.end);
  return piece_detail::make({PieceKind::Tag::InlineMark, {}}, start - construct.start, construct.end - end, start, end);
}

inline Piece Piece::mark(std::uint64_t start, std::uint64_t end) {
  return piece_detail::make({PieceKind::Tag::Mark, {}}, 0, 0, start, end);
}

inline Piece Piece::fence(std::uint64_t start, std::uint64_t end, Range info) {
  assert(start <= info.start && info.end <= end && info.start <= info.end);
  return piece_detail::make({PieceKind::Tag::Fence, {}}, info.start - start, end - info.end, start, end);
}

inline Piece Piece::prefix(std::uint64_t start, std::uint64_t end) {
  return piece_detail::make({PieceKind::Tag::Prefix, {}}, 0, 0, start, end);
}

// One top-level block of a note.
struct Block {
  std::vector<Piece> pieces;  // in order, without gaps or overlaps, covering [content_start, end)
  Marker marker;
  std::uint64_t line_start = 0;     // start of the line holding the block's first byte
  std::uint64_t end = 0;            // after the last byte, trailing CR and LF left out
  std::uint64_t content_start = 0;  // after heading '#'s, task boxes and their blanks
  BlockKind kind = BlockKind::Paragraph;
  std::uint8_t heading_level = 0;  // 1 to 6 for headings
  std::uint8_t list_depth = 0;     // list items containing the block
  std::uint8_t quote_depth = 0;    // block quotes containing the block
  // The labels the block's references were looked up under (link or footnote, defined or not), one bit per
  // label (see block::label_bit): what the block resolves to can change only when a definition of one of
  // them comes, goes or changes its label. Sits in what would be padding.
  std::uint32_t references = 0;

  bool operator==(const Block&) const = default;
};

// A note's definitions: each link reference definition and footnote definition with its normalised label and
// an offset on the line it opens, in the order of the offsets.
using Definitions = std::vector<markdown::Label>;

// The result of a full parse.
struct Blocks {
  std::vector<Block> blocks;
  Definitions definitions;

  bool operator==(const Blocks&) const = default;
};

// Prints a block as block::describe does; test frameworks pick it up to show failures readably.
void PrintTo(const Block& block, std::ostream* os);

// The blocks of a note that is edited a keystroke at a time. An edit moves every block after it; here the
// blocks are kept in runs of some hundred, and such a move is recorded once per run and carried out on a
// run's blocks only when one of them is read. An edit then costs the blocks it replaces and one addition
// per run, not a pass over every later block and piece. Reads give ordinary, up-to-date Blocks, by index or
// through random-access iterators; references stay valid until the next change. Reading is not
// thread-safe: it may bring a run up to date.
class BlockList {
 public:
  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = Block;
    using difference_type = std::ptrdiff_t;
    using pointer = const Block*;
    using reference = const Block&;

    const_iterator() = default;
    const_iterator(const BlockList* list, std::size_t index) : list_(list), index_(index) {}

    reference operator*() const { return (*list_)[index_]; }
    pointer operator->() const { return &(*list_)[index_]; }
    reference operator[](difference_type n) const { return (*list_)[index_ + static_cast<std::size_t>(n)]; }
    const_iterator& operator++() { return ++index_, *this; }
    const_iterator& operator--() { return --index_, *this; }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++index_;
      return before;
    }
    const_iterator operator--(int) {
      const_iterator before = *this;
      --index_;
      return before;
    }
    const_iterator& operator+=(difference_type n) { return index_ += static_cast<std::size_t>(n), *this; }
    const_iterator& operator-=(difference_type n) { return index_ -= static_cast<std::size_t>(n), *this; }
    friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
    friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
    friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
      return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.index_ == b.index_; }
    friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.index_ <=> b.index_; }

   private:
    const BlockList* list_ = nullptr;
    std::size_t index_ = 0;
  };
  using iterator = const_iterator;
  using value_type = Block;
  using size_type = std::size_t;

  BlockList() = default;
  explicit BlockList(std::vector<Block> blocks);

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const Block& operator[](std::size_t i) const;
  const Block& front() const { return (*this)[0]; }
  const Block& back() const { return (*this)[size_ - 1]; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size_}; }
  std::vector<Block> to_vector() const;
  // The index of the first block for which `pred` is false, the blocks being partitioned by it (as with
  // std::partition_point): the runs' first blocks are searched, then one run. Only that run is brought up
  // to date: the other runs' first blocks are shown to `pred` as they stand but without their pieces, so
  // `pred` may read a block's offsets, kind, marker and depths, not its pieces.
  template <typename Pred>
  std::size_t partition_point(Pred pred) const {
    std::size_t lo = 0;
    for (std::size_t hi = runs_.size(); lo < hi;) {
      const std::size_t mid = lo + (hi - lo) / 2;
      if (shifts_[mid] == 0 ? pred(runs_[mid].blocks.front()) : pred(head(mid))) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    if (lo == 0) return 0;
    settle(lo - 1);
    const std::vector<Block>& run = runs_[lo - 1].blocks;
    return starts_[lo - 1] + static_cast<std::size_t>(std::partition_point(run.begin(), run.end(), pred) - run.begin());
  }

  // Block i, up to date, to change in place (its line start and kind must stay).
  Block& edit(std::size_t i);
  // The marker of block i, to change in place; brings no run up to date (a marker holds no offset), so that
  // a pass renumbering the items of a long list costs a write per item.
  Marker& edit_marker(std::size_t i);
  // Moves blocks [from, size()) by `delta` bytes (modular, so a negative move wraps back into range).
  void shift(std::size_t from, std::uint64_t delta);
  // Replaces blocks [first, last) by `with`.
  void replace(std::size_t first, std::size_t last, std::vector<Block> with);
  // The indices, rising, of the blocks whose reference bits meet `bits`; brings no run up to date.
  std::vector<std::size_t> referencing(std::uint32_t bits) const;
  // Block i as it is stored, without bringing its run up to date: its offsets (and its pieces') are short by
  // the move returned with it (modular). For scans over many blocks that read their offsets, kinds and depths.
  std::pair<const Block*, std::uint64_t> stored(std::size_t i) const {
    assert(i < size_);
    const std::size_t r = find_run(i);
    return {&runs_[r].blocks[i - starts_[r]], shifts_[r]};
  }

  friend bool operator==(const BlockList& a, const std::vector<Block>& b);
  friend bool operator==(const BlockList& a, const BlockList& b);

 private:
  struct Run {
    std::vector<Block> blocks;
  };

  // The run holding block i (i < size()), brought up to date.
  std::size_t run_of(std::size_t i) const;
  // The run holding block i (i < size()), as it stands: most reads are in the run of the read before.
  std::size_t find_run(std::size_t i) const {
    const std::size_t r = last_run_;
    if (r < runs_.size() && starts_[r] <= i && i - starts_[r] < runs_[r].blocks.size()) return r;
    return find_far_run(i);
  }
  std::size_t find_far_run(std::size_t i) const;
  void settle(std::size_t r) const;
  // The first block of run r where it now stands, without its pieces.
  Block head(std::size_t r) const;
  // Cuts blocks into runs and puts them in place of runs [from, to).
  void put_runs(std::size_t from, std::size_t to, std::vector<Block> blocks);

  mutable std::vector<Run> runs_;
  // Per run, the move not yet added to its blocks' offsets. Kept apart from the runs, so that an edit adds
  // to one small array, which stays in the cache, rather than touching every run.
  mutable std::vector<std::uint64_t> shifts_;
  std::vector<std::size_t> starts_;  // the index of each run's first block
  std::size_t size_ = 0;
  mutable std::size_t last_run_ = 0;  // where the last read was, where the next one likely is
};

void PrintTo(const BlockList& blocks, std::ostream* os);

namespace block {

// Parses the whole text. `at_start` says whether the text begins the note (front matter is recognised only
// then).
Blocks parse_blocks(std::string_view text, bool at_start);

// As above, adding to `work` a count of the basic steps taken by the parser and the fold, proportional to the
// time spent; lets tests bound the cost of pathological notes without timing them.
Blocks parse_blocks(std::string_view text, bool at_start, std::uint64_t& work);

// The byte after the last line feed before `offset`, or 0.
std::uint64_t line_start(std::string_view text, std::uint64_t offset);

// `v` moved back over carriage returns and line feeds, never below `floor`.
std::uint64_t trim_line_end(std::string_view text, std::uint64_t floor, std::uint64_t v);

// Where front matter ("---" line, lines, closing "---" or "..." line) ends: 3 bytes after the start of its
// closing line. None when the text does not begin with such a block.
std::optional<std::uint64_t> front_matter_end(std::string_view text);

// The blocks a reparse replaced: [first, old_end) of the list before it became [first, new_end) after. The
// blocks before them are as they were, and the blocks after them only moved with the edit, as did the text
// between them.
struct Replaced {
  std::size_t first = 0;
  std::size_t old_end = 0;
  std::size_t new_end = 0;
  // The edit changed one line inside block `first` and nothing else: the block kept its line start and its
  // lines, and the gaps between blocks only moved.
  bool in_line = false;

  bool operator==(const Replaced&) const = default;
};

// Brings `blocks` and `definitions` (from a parse of the text before the edit) up to date with `text`, the
// note after one replacement at `edit_start` that removed `removed` and inserted `inserted_length` bytes.
// Re-parses only a window between two safe boundaries around the edit when it can, resolving its references
// against the definitions outside it; when the window's definitions differ from before, also the blocks
// holding a reference whose label was defined before and is not now, or the reverse.
Replaced reparse(std::vector<Block>& blocks, Definitions& definitions, std::string_view text, std::uint64_t edit_start,
                 std::string_view removed, std::uint64_t inserted_length);
Replaced reparse(BlockList& blocks, Definitions& definitions, std::string_view text, std::uint64_t edit_start,
                 std::string_view removed, std::uint64_t inserted_length);
// The same over a gap buffer: it reads the note only around the edit, so the gap moves by about a window.
Replaced reparse(BlockList& blocks, Definitions& definitions, const NoteText& text, std::uint64_t edit_start,
                 std::string_view removed, std::uint64_t inserted_length);

// The fallback of reparse: a full parse of the whole text replacing both the blocks and the definitions.
void reparse_all(std::vector<Block>& blocks, Definitions& definitions, std::string_view text);

// The bit of Block::references that stands for a normalised label.
std::uint32_t label_bit(std::string_view label);

// Whether a reparse window may begin or end at `block`, whose line starts at `offset` in `text`.
bool safe_boundary(const Block& block, std::string_view text, std::uint64_t offset);

// A piece in a short readable form: "text 2..7", "text:strong,code 2..7", "break 7..8", "inline 0..2 in 0..5",
// "mark 5..11", "fence 0..10 info 3..10", "prefix 8..10". For tests and tools.
std::string describe(const Piece& piece);

// A block in a short readable form: kind, marker, offsets, depths and its pieces.
std::string describe(const Block& block);

// Empty when the block's pieces cover [content_start, end) of `text` in order, without gaps or overlaps, each
// non-empty and on character boundaries; otherwise what is wrong. Lets tests, fuzzers and tools check a
// parse without knowing how it was made.
std::string coverage_fault(const Block& block, std::string_view text);

}  // namespace block
}  // namespace pennet_doc
