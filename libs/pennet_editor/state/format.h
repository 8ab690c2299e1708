// Line-level reading for the formatting commands: the block style of a command, where a line's marker area
// ends, where a line ends and whether a line opens or closes a code fence.
//
// Pure functions over borrowed text; the commands themselves are `Document` members (state.h).
#pragma once

#include <cstdint>
#include <string_view>

namespace pennet_editor::state::format {

// The block style a formatting command asks for, and the style of the block under the caret. A heading
// carries its level beside it.
enum class BlockStyle : std::uint8_t {
  Text = 0,
  Heading = 1,
  Quote = 2,
  BulletedList = 3,
  NumberedList = 4,
  TaskList = 5,
  CodeBlock = 6,
};

// A block style with its heading level (the level means something for headings only).
struct StyleLevel {
  BlockStyle style = BlockStyle::Text;
  std::uint8_t level = 0;

  bool operator==(const StyleLevel&) const = default;
};

// The format toolbar's name of a style: "Text", "Heading 1" to "Heading 3" ("Heading" deeper), "Quote",
// "Bulleted list", "Numbered list", "Task list", "Code block".
std::string_view label(StyleLevel style);

// The line end at or after `offset`: the first line feed, or the text's length, stepped back over one
// carriage return in front of it (never before `offset`).
std::uint64_t line_end(std::string_view text, std::uint64_t offset);

// Where a line's marker area ends, and how many blanks lead it.
struct MarkerArea {
  std::uint64_t end = 0;     // bytes of blanks, quote marks and one heading or list marker (with task box)
  std::uint64_t indent = 0;  // the leading spaces and tabs
};

// Reads the marker area at the start of `line` (without its line break): blanks; '>' marks, each with one
// optional space; then a heading marker ('#' to '######' followed by a space or the line's end) or a list
// marker ("- ", "* ", "+ ", or up to nine digits with '.' or ')' and a space, with an optional task box
// "[ ] ", "[x] " or "[X] "). A line of blanks only is all marker area.
MarkerArea quote_prefix(std::string_view line);

// Whether the line, after its leading white space, begins with three backticks or three tildes.
bool is_fence(std::string_view line);

}  // namespace pennet_editor::state::format
