// Enter, Shift-Enter, Tab and Shift-Tab: continuing lists, quotes and code indentation, ending a list on an
// empty item, nesting items, and keeping the blank lines between blocks tidy. Each command is one
// Document::apply of kind command, so it is an undo step of its own.
#include <algorithm>
#include <string>

#include "base/utf8.h"
#include "pennet_editor/state.h"

namespace pennet_editor::state {
namespace {

using pennet_doc::Block;
using pennet_doc::Marker;

bool is_container_char(char c) { return c == '\t' || c == ' ' || c == '>'; }

bool is_list_item(const Block& b) {
  return b.marker.tag == Marker::Tag::Bullet || b.marker.tag == Marker::Tag::Ordered ||
         b.marker.tag == Marker::Tag::Task;
}

// The text from a block's line start to its content start.
std::string_view prefix_of(std::string_view text, const Block& b) {
  return text.substr(b.line_start, b.content_start - b.line_start);
}

// Length of the leading run of tab, space and '>' characters.
std::uint64_t container_run(std::string_view s) {
  std::uint64_t n = 0;
  while (n < s.size() && is_container_char(s[n])) ++n;
  return n;
}

std::string repeat(std::string_view s, std::uint64_t n) {
  std::string out;
  for (std::uint64_t i = 0; i < n; ++i) out += s;
  return out;
}

// The marker of the item that continues the list after `b`, from its marker text ('- ', '3) ', '- [x] ').
std::string next_marker(const Block& b, std::string_view marker_text) {
  std::uint64_t digits = 0;
  std::uint64_t number = 0;
  while (digits < marker_text.size() && marker_text[digits] >= '0' && marker_text[digits] <= '9') {
    number = number * 10 + static_cast<std::uint64_t>(marker_text[digits] - '0');
    ++digits;
  }
  const char delimiter = digits < marker_text.size() && marker_text[digits] == ')' ? ')' : '.';
  if (b.marker.tag == Marker::Tag::Ordered) return std::to_string(b.marker.number + 1) + delimiter + ' ';
  // An ordered task item ('1. [ ] ') goes on with the next number: its marker keeps no number, its text does.
  // A list marker holds at most nine digits, so the number fits.
  if (b.marker.tag == Marker::Tag::Task && digits > 0) return std::to_string(number + 1) + delimiter + " [ ] ";
  std::string bullet = "-";
  if (!marker_text.empty()) {
    const auto d = base::utf8::decode(marker_text, 0);
    bullet = std::string(marker_text.substr(0, d.length));
  }
  return b.marker.tag == Marker::Tag::Task ? bullet + " [ ] " : bullet + ' ';
}

// A code fence that is not closed runs to the end of its container; at the top level that is the end of the
// note, blank lines included, though the block's own end stops at its last line that is not blank.
bool is_open_fence(const Block& b) {
  if (b.kind != pennet_doc::BlockKind::CodeBlock || b.quote_depth > 0 || b.list_depth > 0) return false;
  if (b.pieces.empty() || b.pieces.front().kind.tag != pennet_doc::PieceKind::Tag::Fence) return false;
  return std::count_if(b.pieces.begin(), b.pieces.end(),
                       [](const auto& piece) { return piece.kind.tag == pennet_doc::PieceKind::Tag::Fence; }) == 1;
}

// A line that holds nothing but quote marks, blanks and tabs ("> ", "> > ") and at least one '>': the
// offset of its last '>' and the end of its text (before its line ending).
struct QuoteLine {
  Offset last_mark = 0;
  Offset end = 0;
};
std::optional<QuoteLine> empty_quote_line(std::string_view text, Offset line_start) {
  Offset end = text.find('\n', line_start);
  if (end == std::string_view::npos) end = text.size();
  if (end > line_start && text[end - 1] == '\r') --end;
  const std::string_view line = text.substr(line_start, end - line_start);
  const auto mark = line.rfind('>');
  if (mark == std::string_view::npos || container_run(line) != line.size()) return std::nullopt;
  return QuoteLine{line_start + mark, end};
}

// Whether the line starting at `line_start` follows a line of text directly, with no empty line between.
bool follows_a_line(std::string_view text, Offset line_start, std::string_view line_ending) {
  const std::uint64_t le = line_ending.size();
  return line_start >= 2 * le &&
         text.substr(line_start - 2 * le, 2 * le) != std::string(line_ending) + std::string(line_ending);
}

}  // namespace

std::optional<std::uint64_t> Document::open_fence_at(Offset offset) const {
  if (blocks_.size() == 0) return std::nullopt;
  const std::uint64_t last = blocks_.size() - 1;
  const Block& b = blocks_[last];
  if (offset <= b.end || !is_open_fence(b)) return std::nullopt;
  return last;
}

std::optional<Gap> Document::gap_at(Offset offset) const {
  if (block_at(offset) || open_fence_at(offset)) return std::nullopt;
  const Offset own = pennet_doc::block::line_start(text(), offset);
  if (!line_is_blank(text(), own)) return std::nullopt;
  std::vector<Offset> above;
  for (Offset at = own; at > 0;) {
    const Offset up = pennet_doc::block::line_start(text(), at - 1);
    if (!line_is_blank(text(), up)) break;
    above.push_back(up);
    at = up;
  }
  Gap gap;
  gap.lines.assign(above.rbegin(), above.rend());
  gap.index = gap.lines.size();
  gap.lines.push_back(own);
  for (Offset at = own;;) {
    const auto lf = text().find('\n', at);
    if (lf == std::string::npos || !line_is_blank(text(), lf + 1)) break;
    at = lf + 1;
    gap.lines.push_back(at);
  }
  return gap;
}

std::pair<std::string, std::string> Document::gap_padding(Offset offset) const {
  const auto gap = gap_at(offset);
  if (!gap) return {};
  const std::uint64_t n = gap->lines.size();
  const std::uint64_t k = gap->index;
  if (k == 0 && continues_item(gap->lines.front(), offset)) return {};
  std::pair<std::string, std::string> out;
  if (n >= 3 && k >= 1 && k + 2 <= n) {
    if (k >= 2) out.first = line_ending_;
    if (k + 3 <= n) out.second = line_ending_;
  } else {
    if (k == 0 && gap->lines.front() != 0) out.first = line_ending_;
    if (k + 1 == n && text().find('\n', gap->lines[k]) != std::string::npos) out.second = line_ending_;
  }
  return out;
}

// A blank line right below a list item, with the caret at or past the item's content column, is a
// continuation line of the item (as Shift-Enter makes it): text typed there belongs to the item.
bool Document::continues_item(Offset line, Offset offset) const {
  if (line == 0) return false;
  Offset above = line - 1;  // the line feed ending the line above
  if (above > 0 && text()[above - 1] == '\r') --above;
  const auto index = block_at(above);
  if (!index) return false;
  const Block& item = blocks_[*index];
  return is_list_item(item) && offset - line >= item.content_start - item.line_start;
}

void Document::drop_marker(const Block& block) {
  const std::string_view prefix = prefix_of(text(), block);
  const Offset ls = block.line_start;
  const bool list = is_list_item(block);
  std::uint64_t cut = 0;
  if (block.marker.tag == Marker::Tag::Heading) {
    const auto hash = prefix.find('#');
    cut = hash == std::string_view::npos ? 0 : hash;
  } else if (list) {
    cut = container_run(prefix);
  } else {
    const auto quote = prefix.rfind('>');
    cut = quote == std::string_view::npos ? 0 : quote;
  }
  // An item that follows a line directly becomes a paragraph of its own, not a continuation of that line.
  drop_prefix(ls, cut, block.content_start, list && cut == 0 && follows_a_line(text(), ls, line_ending_));
}

void Document::drop_prefix(Offset line_start, std::uint64_t cut, Offset content_start, bool separate) {
  if (separate) {
    splice(line_start, content_start, line_ending_, line_start + line_ending_.size());
  } else {
    splice(line_start + cut, content_start, "", line_start + cut);
  }
}

void Document::enter() {
  if (enter_in_table()) return;
  if (anchor_ != head_) {
    const Offset lo = std::min(anchor_, head_);
    splice(lo, std::max(anchor_, head_), "", lo);
  }
  const Offset p = head_;
  const std::string two = line_ending_ + line_ending_;
  auto index = block_at(p);
  if (!index) index = open_fence_at(p);
  if (!index) {
    // An empty quote line is left the way an empty list item is: its innermost quote mark goes, and a
    // line left empty right after the quote's text becomes a blank line, so what is typed next is no
    // lazy continuation of the quote.
    const Offset own = pennet_doc::block::line_start(text(), p);
    if (const auto quote = empty_quote_line(text(), own)) {
      const std::uint64_t cut = quote->last_mark - own;
      drop_prefix(own, cut, quote->end, cut == 0 && follows_a_line(text(), own, line_ending_));
      return;
    }
    const auto gap = gap_at(p);
    if (!gap) {
      splice(p, p, two);
      return;
    }
    const std::uint64_t n = gap->lines.size();
    const std::uint64_t k = gap->index;
    if (n >= 3 && k >= 1 && k + 2 <= n) {
      splice(gap->lines[k], gap->lines[k], line_ending_, p + line_ending_.size());
      return;
    }
    const std::uint64_t t = n == 1 ? 3 : n == 2 ? 2 : 1;
    const Offset at = gap->lines[n - 1];
    splice(at, at, repeat(line_ending_, t), at + (t - 1) * line_ending_.size());
    return;
  }

  const Block& b = blocks_[*index];
  // All that is read lies on the caret's line or before it, within its block.
  const std::string_view text = text_through_line(p);
  const Offset own = pennet_doc::block::line_start(text, p);
  const std::string lead(text.substr(own, container_run(text.substr(own))));
  if (b.kind == pennet_doc::BlockKind::CodeBlock) {
    splice(p, p, line_ending_ + lead);
    return;
  }
  if (is_list_item(b)) {
    if (b.content_start == b.end) {
      drop_marker(b);
      return;
    }
    const std::string_view prefix = prefix_of(text, b);
    const auto run = container_run(prefix);
    const std::string item = std::string(prefix.substr(0, run)) + next_marker(b, prefix.substr(run));
    if (p == b.content_start) {
      const std::string above = item + line_ending_;
      splice(b.line_start, b.line_start, above, p + above.size());
    } else {
      splice(p, p, line_ending_ + item);
    }
    return;
  }
  if (b.quote_depth > 0) {
    splice(p, p, line_ending_ + lead);
    return;
  }
  if (p == b.content_start && b.content_start > b.line_start) {
    splice(b.line_start, b.line_start, two, p + two.size());
    return;
  }
  splice(p, p, two);
}

void Document::line_break() {
  if (line_break_in_table()) return;
  std::string inserted = line_ending_;
  if (const auto index = block_at(head_)) {
    const Block& b = blocks_[*index];
    if (b.marker.tag != Marker::Tag::None || b.quote_depth > 0) {
      const std::string_view prefix = prefix_of(text_through_line(b.content_start), b);
      for (std::uint64_t i = 0; i < prefix.size();) {
        const auto d = base::utf8::decode(prefix, i);
        inserted += prefix[i] == '>' || prefix[i] == '\t' ? prefix[i] : ' ';
        i += std::max<std::uint64_t>(d.length, 1);
      }
    }
  }
  splice(std::min(anchor_, head_), std::max(anchor_, head_), inserted);
}

void Document::indent(bool outdent) {
  if (indent_in_table(outdent)) return;
  const auto index = block_at(head_);
  if (!index) return;
  const Block& b = blocks_[*index];
  if (!is_list_item(b)) {
    if (!outdent) insert("\t");
    return;
  }
  // Under the item above, the item moves to where that item's text begins.
  std::uint64_t m = 2;
  if (*index > 0 && blocks_[*index - 1].list_depth == b.list_depth) {
    const std::string_view above = prefix_of(text_through_line(blocks_[*index - 1].content_start), blocks_[*index - 1]);
    const std::string_view marker_text = above.substr(container_run(above));
    const auto space = marker_text.find(' ');
    if (space != std::string_view::npos) m = space + 1;
  }
  const Offset ls = b.line_start;
  if (!outdent) {
    splice(ls, ls, std::string(m, ' '), head_ + m);
    return;
  }
  const std::string_view text = text_through_line(ls);
  std::uint64_t s = 0;
  while (ls + s < text.size() && text[ls + s] == ' ') ++s;
  if (s == 0) return;
  const std::uint64_t d = std::min(m, s);
  splice(ls, ls + d, "", head_ - d);
}

}  // namespace pennet_editor::state
