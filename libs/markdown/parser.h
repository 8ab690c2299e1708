#pragma once
// CommonMark pull parser with the table, footnote, strikethrough and task-list extensions, reporting the
// source byte range of every event.
//
// Usage:
//   markdown::Parser parser(text);
//   while (const markdown::Event* e = parser.next()) { ... }
//   bool defs = parser.has_link_reference_definitions();
//
// Ranges are [start, end) byte offsets into the parsed text and lie on UTF-8 boundaries (of valid UTF-8
// input). A line ends at LF, CRLF or a lone CR. Events come in
// document order and nest: every Start has a matching End with the same tag and the same range, and the
// range of every event lies inside the range of each enclosing Start.
//
// Range conventions:
//  - Blocks start at the first non-blank byte of their first line after the container prefix (the '#' of an
//    ATX heading, the first fence character of a fenced code block, the marker of a list item, the '>' of a
//    quote); an indented code block starts at its first content byte, after the four columns of indentation;
//    an HTML block starts right after the container prefix (its indentation is part of its content).
//  - Blocks end at the end of their last line, trailing blanks included and the line ending (LF or CRLF)
//    excluded, never including following blank lines; a setext heading's last line is its underline and a
//    closed fenced code block's last line is its closing fence. A code block whose last line is a content
//    line (indented code, or fenced code left unclosed) ends after that line's line feed, so that its last
//    Text event lies inside it; unclosed fenced code runs to the end of the text. Containers (quotes, lists,
//    items, footnote definitions) end where their last line or last child ends, whichever is later.
//  - A list item reaches at least the end of its first line, also when it is empty ("- " alone).
//  - SoftBreak and HardBreak end right after their line feed; they start after the last text of the line
//    (trailing blanks, a hard-break backslash and the CR of a CRLF lie inside them). Text on a continuation
//    line starts after its container prefix and leading blanks.
//  - Setext headings produce no break before the underline; ATX heading text leaves out the opening run, the
//    closing sequence and trailing blanks.
//  - Tight list items produce no Paragraph events; loose ones do.
//  - Code block content comes as Text events that start after the container prefix and the indentation
//    removed from the line, include each line's line feed, leave out the CR of a CRLF and are merged when
//    contiguous in the text; fence lines produce none. Blanks made up for the part of a tab that the
//    indentation did not consume come as their own Text event whose range is the tab byte. HTML block content
//    comes the same way as Html events, without the line feed of the block's last line.
//  - Text events hold the text of their range verbatim, except: a backslash escape is its own Text event over
//    the escaped character (the backslash lies outside it); an entity or numeric character reference is its
//    own Text event over the whole reference holding the decoded character; made-up tab blanks (above).
//    Verbatim Text events that touch in the text are merged into one.
//  - Code: the range covers both backtick runs; the text is the code span's content after line endings are
//    turned into spaces and one blank is stripped from each side (it is a view into the input when no line
//    ending lies inside it).
//  - Link and Image: the range covers the brackets, destination and title (or the reference label); an
//    autolink's range covers its angle brackets. FootnoteReference covers "[^label]".
//  - Table: TableHead is the header row, each TableRow a body row, both over the row's line from its first
//    non-blank byte to its end. A TableCell's range is exactly the bytes between its pipes (or between the
//    row's content start and a pipe), blanks included; a last cell without a closing pipe runs to the end of
//    the line. Cells missing from a short body row come as cells with an empty range at the row's content end
//    (trailing blanks excluded), or after a last cell that ran to the line end; excess cells are dropped. The
//    delimiter row produces no events.
//  - TaskListMarker comes inside its Item before the item's first text (and before its Paragraph Start when
//    the item is loose); its range is "[ ]", "[x]" or "[X]".
//  - Link reference definitions produce no events and lie in no leaf block's range; a paragraph preceded by
//    them starts after them.
//
// Every string_view in an event points into the input text or into storage owned by the parser; both must
// outlive its use. The Event returned by next() stays valid until the following call. The parser keeps no
// global mutable state; separate parsers may run on separate threads.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace markdown {

// What an event is: the start or the end of an element (its Tag says which), or a leaf.
enum class Kind : std::uint8_t {
  Start,
  End,
  Text,               // text: plain text (see the range conventions)
  Code,               // text: inline code content
  Html,               // text: raw HTML of an HTML block (one or more lines)
  InlineHtml,         // text: a raw inline HTML tag, comment, declaration...
  FootnoteReference,  // text: the label as written
  SoftBreak,
  HardBreak,
  Rule,
  TaskListMarker,  // checked
};

// The element a Start or End event opens or closes, with the Event fields it fills.
enum class Tag : std::uint8_t {
  None,
  Paragraph,
  Heading,  // level 1..6, setext
  BlockQuote,
  CodeBlock,  // fenced; text: the info string (escapes and references resolved) for fenced code
  HtmlBlock,
  List,  // ordered, number: the first number of an ordered list
  Item,
  FootnoteDefinition,  // text: the label as written
  Table,               // alignments: one per column
  TableHead,
  TableRow,
  TableCell,
  Emphasis,
  Strong,
  Strikethrough,
  Link,   // text: destination, title, link_kind
  Image,  // text: destination, title, link_kind; the alt text comes as the inner events
};

// A table column's alignment, from the colons of its delimiter row.
enum class Align : std::uint8_t { None, Left, Center, Right };

// How a link or image gave its destination.
enum class LinkKind : std::uint8_t {
  Inline,     // [text](dest "title")
  Reference,  // [text][label]
  Collapsed,  // [label][]
  Shortcut,   // [label]
  Autolink,   // <scheme:...>
  Email,      // <user@host>; the destination already starts with "mailto:"
};

// One parse event: its kind, the source range it covers, and the fields its kind or tag fills.
struct Event {
  Kind kind = Kind::Text;
  Tag tag = Tag::None;  // for Start and End
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  // Text, Code, Html, InlineHtml, FootnoteReference; for Start/End see the tags above.
  std::string_view text;
  std::string_view title;             // Link and Image
  std::span<const Align> alignments;  // Table
  std::uint64_t number = 0;           // List: the first number when ordered
  std::uint8_t level = 0;             // Heading: 1..6
  bool setext = false;                // Heading
  bool fenced = false;                // CodeBlock
  bool ordered = false;               // List
  bool tight = false;                 // List: no blank line parts its items or their blocks
  bool checked = false;               // TaskListMarker
  LinkKind link_kind = LinkKind::Inline;
};

// A label as references match it: case folded, inner whitespace collapsed, trimmed.
std::string normalize_label(std::string_view label);

// The labels defined outside a text that its references resolve against as well as its own definitions: the
// rest of a document when only part of it is parsed. Labels come normalised. A link resolved this way has an
// empty destination and title: only the part's own definitions carry them.
class OutsideLabels {
 public:
  virtual bool link(std::string_view label) const = 0;
  virtual bool footnote(std::string_view label) const = 0;

 protected:
  ~OutsideLabels() = default;
};

// A normalised definition or reference label and where it is in the text.
struct Label {
  std::uint64_t at = 0;
  std::string label;
  bool footnote = false;

  bool operator==(const Label&) const = default;
};

// Pulls the events of one text in document order (see the usage above).
class Parser {
 public:
  // `outside`, when given, must outlive the parser.
  explicit Parser(std::string_view text, const OutsideLabels* outside = nullptr);
  ~Parser();
  Parser(Parser&&) noexcept;
  Parser& operator=(Parser&&) noexcept;
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  // The next event, or nullptr after the last one. Stopping early is fine. Inline while the current batch
  // lasts: a large note has millions of events.
  const Event* next() { return pos_ < count_ ? &batch_[pos_++] : next_batch(); }

  // Whether the text holds any link reference definition, at any nesting depth. May be asked at any time:
  // the block structure, where definitions are collected, is read in full before the first event.
  bool has_link_reference_definitions() const;

  // The text's link reference definitions and footnote definitions, each at a byte of the line it opens on,
  // every one (also those a former one of the same label hides). Not in order. May be asked at any time.
  const std::vector<Label>& definitions() const;

  // The labels the text's bracketed spans were looked up under as link or footnote references, found or not,
  // each at its opening bracket (in the text; "[^" for a footnote). What the text's references resolve to can
  // change only with these labels' definitions. Kept only when the parser was given outside labels; complete
  // once next() has returned nullptr.
  const std::vector<Label>& references() const;

  // A count of the basic steps taken so far, proportional to the work done; lets tests bound the cost of
  // pathological inputs without timing them.
  std::uint64_t work() const;

  struct Impl;

 private:
  // Produces the next batch of events and returns its first, or nullptr after the last one.
  const Event* next_batch();

  std::unique_ptr<Impl> impl_;
  // The batch being handed out: events [pos_, count_) of batch_ are still to come.
  const Event* batch_ = nullptr;
  std::size_t pos_ = 0;
  std::size_t count_ = 0;
};

// Readable names for tools and test messages.
std::string_view kind_name(Kind kind);
std::string_view tag_name(Tag tag);

}  // namespace markdown
