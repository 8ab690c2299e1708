/*
 * Scans a line from its first byte to find where its leading markup stops and its text starts.
 * quote_prefix moves one cursor over blanks and quote marks, then over a heading or a list marker;
 * the file-local helpers return a length, 0 for no match, so that their results can be added to
 * that cursor. Nothing is stored between calls. Offsets are bytes counted from the start of the
 * view passed in, so a caller working on a whole document adds the line's own start.
 */
#include "pennet_editor/state/format.h"

#include <algorithm>

#include "base/ascii.h"
#include "base/unicode.h"
#include "base/utf8.h"

namespace pennet_editor::state::format {

namespace {

using base::ascii::is_digit;

// Length of the list marker at `at` ("- ", "12. ", "3) "), 0 when there is none.
std::uint64_t list_marker(std::string_view line, std::uint64_t at) {
  if (at >= line.size()) return 0;
  char c = line[at];
  if (c == '-' || c == '*' || c == '+') return at + 1 < line.size() && line[at + 1] == ' ' ? 2 : 0;
  std::uint64_t p = at;
  while (p < line.size() && p - at < 9 && is_digit(line[p])) ++p;
  // After nine digits the scan stops, so in a longer number line[p] is still a digit and fails the
  // delimiter test below. The space is required too: "1." at the line's end is no marker.
  if (p == at || p + 1 >= line.size()) return 0;
  if ((line[p] != '.' && line[p] != ')') || line[p + 1] != ' ') return 0;
  return p + 2 - at;
}

// Length of the task box at `at` ("[ ] ", "[x] ", "[X] "), 0 when there is none.
std::uint64_t task_box(std::string_view line, std::uint64_t at) {
  // The subtraction is unsigned, so `at` must not exceed the line's length. quote_prefix keeps to
  // this, as list_marker returns only lengths that fit in the line.
  if (line.size() - at < 4) return 0;
  char mark = line[at + 1];
  bool box =
      line[at] == '[' && (mark == ' ' || mark == 'x' || mark == 'X') && line[at + 2] == ']' && line[at + 3] == ' ';
  return box ? 4 : 0;
}

}  // namespace

std::string_view label(StyleLevel style) {
  switch (style.style) {
    case BlockStyle::Text: return "Text";
    case BlockStyle::Heading:
      switch (style.level) {
        case 1: return "Heading 1";
        case 2: return "Heading 2";
        case 3: return "Heading 3";
        default: return "Heading";
      }
    case BlockStyle::Quote: return "Quote";
    case BlockStyle::BulletedList: return "Bulleted list";
    case BlockStyle::NumberedList: return "Numbered list";
    case BlockStyle::TaskList: return "Task list";
    case BlockStyle::CodeBlock: return "Code block";
  }
  return "Text";
}

std::uint64_t line_end(std::string_view text, std::uint64_t offset) {
  offset = std::min<std::uint64_t>(offset, text.size());
  std::uint64_t feed = text.find('\n', offset);
  if (feed == std::string_view::npos) feed = text.size();
  if (feed > offset && text[feed - 1] == '\r') --feed;
  return feed;
}

MarkerArea quote_prefix(std::string_view line) {
  std::uint64_t p = 0;
  while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
  MarkerArea area{p, p};
  while (p < line.size() && line[p] == '>') {
    ++p;
    if (p < line.size() && line[p] == ' ') ++p;
  }
  std::uint64_t hashes = 0;
  while (p + hashes < line.size() && line[p + hashes] == '#') ++hashes;
  // Seven hashes, or hashes run into text as in "#tag", fall through to the list check, which
  // matches nothing at '#'; the area then ends before them.
  if (hashes >= 1 && hashes <= 6) {
    std::uint64_t after = p + hashes;
    if (after == line.size()) {
      area.end = after;
      return area;
    }
    if (line[after] == ' ') {
      area.end = after + 1;
      return area;
    }
  }
  if (std::uint64_t marker = list_marker(line, p)) {
    p += marker;
    p += task_box(line, p);
  }
  area.end = p;
  return area;
}

bool is_fence(std::string_view line) {
  std::uint64_t p = 0;
  while (p < line.size()) {
    base::utf8::Decoded d = base::utf8::decode(line, p);
    if (!base::unicode::is_white_space(d.cp)) break;
    p += d.length;
  }
  std::string_view rest = line.substr(p);
  return rest.starts_with("```") || rest.starts_with("~~~");
}

}  // namespace pennet_editor::state::format
