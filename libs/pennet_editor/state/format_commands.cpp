// The formatting commands: block styles for the selected lines, code fences, links, block templates, and the
// inline style the format toolbar shows. Each change is one Document::apply of kind command.
#include <algorithm>
#include <string>

#include "base/gcc_warnings.h"
#include "base/utf8.h"
#include "pennet_editor/state.h"

namespace pennet_editor::state {
namespace {

using format::BlockStyle;
using format::StyleLevel;
using pennet_doc::Block;
using pennet_doc::BlockKind;
using pennet_doc::Marker;
using pennet_doc::Range;

// The start of the line after the one starting at `ls`, or none on the last line.
std::optional<Offset> next_line(std::string_view text, Offset ls) {
  // A text ending in a line feed has one more, empty line: for "a\n" the result is 2, the text's
  // length.
  const auto lf = text.find('\n', ls);
  if (lf == std::string_view::npos) return std::nullopt;
  return lf + 1;
}

// The marker that replaces a line's marker area for a style; `number` counts the restyled lines from 1.
std::string new_marker(StyleLevel target, std::string_view line, format::MarkerArea area, std::uint64_t number) {
  // Only the list styles put the leading blanks back. The others replace the whole area, so "  -
  // a" becomes "> a" as a quote, and "> q" becomes "- q" as a bulleted list.
  const std::string indent(line.substr(0, area.indent));
  switch (target.style) {
    case BlockStyle::Text: return "";
    case BlockStyle::Heading: return std::string(std::clamp<std::uint8_t>(target.level, 1, 6), '#') + ' ';
    case BlockStyle::Quote: return "> ";
    case BlockStyle::BulletedList: return indent + "- ";
    case BlockStyle::NumberedList: return indent + std::to_string(number) + ". ";
    case BlockStyle::TaskList: {
      const std::string_view old = line.substr(0, area.end);
      // Only the marker area is searched, so an "[x]" in the line's own text does not tick the new
      // box.
      const bool checked = old.find("[x]") != std::string_view::npos || old.find("[X]") != std::string_view::npos;
      return indent + (checked ? "- [x] " : "- [ ] ");
    }
    case BlockStyle::CodeBlock: break;
  }
  return "";
}

}  // namespace

// Widens the selection to whole blocks and splits it into lines without their breaks. If the high
// end is in no block, the range stops at the end of the low end's block; if neither end is in one,
// it is the low end's line alone. The result has at least one range, which set_block_style relies
// on when it takes front() and back().
std::vector<Range> Document::selected_blocks() const {
  const Offset lo = std::min(anchor_, head_);
  const Offset hi = std::max(anchor_, head_);
  const auto lo_block = block_at(lo);
  const auto hi_block = block_at(hi);
  const Offset start = lo_block ? blocks_[*lo_block].line_start : pennet_doc::block::line_start(text(), lo);
  const Offset end = hi_block   ? blocks_[*hi_block].end
                     : lo_block ? blocks_[*lo_block].end
                                : format::line_end(text(), lo);
  std::vector<Range> lines;
  for (std::optional<Offset> ls = start; ls;) {
    // The last line is cut at the block's end. The inner max keeps a range from ending before it
    // starts. A blank line between blocks yields an empty range: in "aa\nb\n\ncc" the third is {5,
    // 5}.
    const Offset le = std::min(format::line_end(text(), *ls), std::max(end, *ls));
    lines.push_back(Range{*ls, le});
    if (le >= end) break;
    ls = next_line(text(), *ls);
  }
  return lines;
}

// Edit offsets all refer to the text before the change, so both selection ends are mapped before
// apply. With {2, 3, "XY"} and {0, 0, "Z"}, an anchor at 1 goes to 2 and a head at 4 to 6. The
// history step is amended last so that redo knows the mapped selection. An empty list returns
// early and leaves no undo step.
void Document::apply_mapped(std::vector<Edit> edits) {
  if (edits.empty()) return;
  // A position inside a rewritten range goes to the end of what replaced it.
  const Offset new_anchor = map_offset(edits, anchor_, Bias::After);
  const Offset new_head = map_offset(edits, head_, Bias::After);
  apply(std::move(edits), EditKind::Command, std::nullopt);
  anchor_ = clamp_offset(text(), new_anchor);
  head_ = clamp_offset(text(), new_head);
  history_.amend_selection(Selection{anchor_, head_});
}

// The order of the tests decides nested cases: the block's kind first, then its list marker, then
// quote depth, so "> - a" reports a bulleted list. Only the head counts, and in a gap the answer
// is Text.
StyleLevel Document::block_style() const {
  const auto b = block_at(head_);
  if (!b) return {};
  const Block& block = blocks_[*b];
  if (block.kind == BlockKind::CodeBlock) return {BlockStyle::CodeBlock, 0};
  if (block.kind == BlockKind::Heading) return {BlockStyle::Heading, block.heading_level};
  switch (block.marker.tag) {
    case Marker::Tag::Bullet: return {BlockStyle::BulletedList, 0};
    case Marker::Tag::Ordered: return {BlockStyle::NumberedList, 0};
    case Marker::Tag::Task: return {BlockStyle::TaskList, 0};
    default: break;
  }
  return {block.quote_depth != 0 ? BlockStyle::Quote : BlockStyle::Text, 0};
}

// Takes one of three paths: remove the fences of the head's code block, wrap the selected lines in
// a fence, or swap each line's marker area. The current style is read first because it picks the
// path and decides whether the request switches a style off.
void Document::set_block_style(BlockStyle style, std::uint8_t level) {
  const StyleLevel current = block_style();
  if (current.style == BlockStyle::CodeBlock) {
    // Inside a code block the other styles do nothing, since their markers would become part of
    // the code.
    if (style != BlockStyle::Text && style != BlockStyle::CodeBlock) return;
    // Removing the fences. The break after the opening fence and before the closing one is measured in the
    // text: after an outside change a fence line may end differently from the document's line ending.
    const Block& block = blocks_[*block_at(head_)];
    const Offset first_end = std::min(format::line_end(text(), block.line_start), block.end);
    // Indented code is a code block too but has no fence line to remove, so it stays as it is.
    if (!format::is_fence(std::string_view(text()).substr(block.line_start, first_end - block.line_start))) return;
    const Offset after_first = next_line(text(), block.line_start).value_or(text().size());
    std::vector<Edit> edits{Edit{block.line_start, after_first, ""}};
    const Offset last_start = pennet_doc::block::line_start(text(), block.end);
    // A lone opening fence is also the block's last line; the strict comparison keeps it from
    // being deleted twice.
    if (last_start > block.line_start &&
        format::is_fence(std::string_view(text()).substr(last_start, block.end - last_start))) {
      Offset from = last_start - 1;
      if (from > 0 && text()[from - 1] == '\r') --from;
      // The break before the closing fence goes with it: in "```\nx\n```" the edits delete 0 to 4
      // and 5 to 9, leaving "x". In an empty block, "```\n```", that break is the one the first
      // edit already deletes, so max moves the start from 3 to 4 and the edits do not overlap.
      edits.push_back(Edit{std::max(from, after_first), block.end, ""});
    }
    apply_mapped(std::move(edits));
    return;
  }

  if (style == BlockStyle::CodeBlock) {
    std::string body;
    const auto lines = selected_blocks();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string_view line = std::string_view(text()).substr(lines[i].start, lines[i].end - lines[i].start);
      if (i > 0) body += line_ending_;
      // Markers are dropped, so "- a" stands in the fence as "a".
      body += line.substr(format::quote_prefix(line).end);
    }
    const Offset start = lines.front().start;
    std::string fenced = "```" + line_ending_ + body + line_ending_ + "```";
    apply({Edit{start, lines.back().end, std::move(fenced)}}, EditKind::Command, start + 3 + line_ending_.size());
    return;
  }

  StyleLevel target{style, style == BlockStyle::Heading ? level : std::uint8_t{0}};
  // Asking for the current style turns the lines into plain text. A heading of another level is a
  // change instead: level 1 on "## T" gives "# T".
  if (style == current.style && style != BlockStyle::Text) {
    if (style != BlockStyle::Heading || level == current.level) target = {};
  }

  auto lines = selected_blocks();
  // Blank lines among several get no marker and no number: "one", a blank line and "two" become
  // items 1 and 2. A single blank line is kept, so a style can be started on it.
  if (lines.size() >= 2) {
    std::erase_if(lines, [&](const Range& r) {
      return all_white_space(std::string_view(text()).substr(r.start, r.end - r.start));
    });
  }
  std::vector<Edit> edits;
  std::uint64_t number = 0;
  for (const auto& r : lines) {
    const std::string_view line = std::string_view(text()).substr(r.start, r.end - r.start);
    const format::MarkerArea area = format::quote_prefix(line);
    std::string marker = new_marker(target, line, area, ++number);
    // The number has advanced by now, so a line that already has the right marker still uses up
    // its place in the count.
    if (line.substr(0, area.end) == marker) continue;
    edits.push_back(Edit{r.start, r.start + area.end, std::move(marker)});
  }
  apply_mapped(std::move(edits));
}

// A selection takes the style at its first byte, a bare caret that of the byte before it, so
// typing at the end of a bold word shows bold. In "**bold**" a caret at 6 looks at 5, inside the
// text; a caret at 8 looks at 7, a closing mark, and gets no style.
pennet_doc::Style Document::inline_style() const {
  const Offset lo = std::min(anchor_, head_);
  const Offset hi = std::max(anchor_, head_);
  const auto it = std::partition_point(blocks_.begin(), blocks_.end(), [&](const Block& b) { return b.end < lo; });
  if (it == blocks_.end() || lo < it->content_start) return {};
  const Offset at = lo < hi ? lo : std::max(lo == 0 ? 0 : lo - 1, it->content_start);
  for (const auto& piece : it->pieces) {
    if (piece.start <= at && at < piece.end) {
      return piece.tag() == pennet_doc::PieceKind::Tag::Text ? piece.kind.style : pennet_doc::Style{};
    }
  }
  return {};
}

// `caret` is an offset into the template as passed, with "\n" breaks. In a CRLF document each line
// feed before it adds one byte: 4 in "```\n\n```" becomes 5.
void Document::insert_block(std::string_view block_template, std::uint64_t caret) {
  const std::string converted = with_line_ending(line_ending_, block_template);
  Offset moved = caret;
  if (line_ending_ == "\r\n") {
    const std::string_view before = block_template.substr(0, std::min<std::uint64_t>(caret, block_template.size()));
    moved += static_cast<Offset>(std::count(before.begin(), before.end(), '\n'));
  }
  const std::uint64_t le = line_ending_.size();
  auto b = block_at(head_);
  const Offset ls = pennet_doc::block::line_start(text(), head_);
  if (!b) {
    // A head on a block's line but outside its content (in the marker of its first line, or after its
    // trailing blanks) counts as inside that block, so that the block's text stays.
    const auto it = std::partition_point(blocks_.begin(), blocks_.end(), [&](const Block& x) { return x.end < ls; });
    // The block found may begin on a later line; this test rejects it, so a blank line above a
    // block still counts as a gap.
    if (it != blocks_.end() && it->line_start <= format::line_end(text(), ls))
      b = static_cast<std::uint64_t>(it - blocks_.begin());
  }
  if (!b && !line_is_blank(text(), ls)) {
    // A line of text outside every block (a link reference definition) is kept: the block goes after it.
    const Offset at = format::line_end(text(), ls);
    apply({Edit{at, at, line_ending_ + line_ending_ + converted}}, EditKind::Command, at + 2 * le + moved);
    return;
  }
  if (!b) {
    // The template replaces the blank line alone; the line breaks around it stay and no others are
    // added.
    apply({Edit{ls, format::line_end(text(), head_), converted}}, EditKind::Command, ls + moved);
    return;
  }
  const Block& block = blocks_[*b];
  // Only the content is tested, so a bare "- " counts as empty, and its marker is replaced along
  // with it.
  if (!all_white_space(std::string_view(text()).substr(block.content_start, block.end - block.content_start))) {
    const Offset at = block.end;
    apply({Edit{at, at, line_ending_ + line_ending_ + converted}}, EditKind::Command, at + 2 * le + moved);
    return;
  }
  apply({Edit{block.line_start, block.end, converted}}, EditKind::Command, block.line_start + moved);
}

// Without a selection the caret lands between the brackets, ready for the label. With one it lands
// between the parentheses: "word" at 2 to 6 puts it at 9, one byte on for "[" and two for "](".
void Document::link() {
  const Offset lo = std::min(anchor_, head_);
  const Offset hi = std::max(anchor_, head_);
  if (lo == hi) {
    apply({Edit{lo, lo, "[]()"}}, EditKind::Command, lo + 1);
    return;
  }
  PENNET_GCC12_FALSE_RESTRICT_BEGIN
  std::string wrapped = "[" + text().substr(lo, hi - lo) + "]()";
  PENNET_GCC12_FALSE_RESTRICT_END
  apply({Edit{lo, hi, std::move(wrapped)}}, EditKind::Command, hi + 3);
}

}  // namespace pennet_editor::state
