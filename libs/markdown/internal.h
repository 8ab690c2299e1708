#pragma once
// Shared parts of the parser: the block tree, the storage for decoded text and the scanners used by both
// the block and the inline pass.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/ascii.h"
#include "markdown/parser.h"

namespace markdown::detail {

inline constexpr std::uint32_t kNone = 0xFFFFFFFFu;

// Storage for text that is not a slice of the input (decoded references, resolved destinations). Views
// into it stay valid for the arena's lifetime.
class Arena {
 public:
  std::string_view store(std::string_view s);

 private:
  std::vector<std::unique_ptr<char[]>> chunks_;
  std::size_t used_ = 0;
  std::size_t capacity_ = 0;
};

// One content line of a leaf block: [start, end) holds the content without its line ending; eol lies after
// the line ending. pad blanks are made up for a tab at start - 1 that the indentation only partly consumed.
struct Line {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::uint64_t eol = 0;
  std::uint8_t pad = 0;
};

enum class BlockType : std::uint8_t {
  Document,
  BlockQuote,
  List,
  Item,
  FootnoteDefinition,
  Paragraph,
  Heading,
  CodeBlock,
  HtmlBlock,
  Rule,
  Table,
};

struct Node {
  BlockType type = BlockType::Document;
  bool open = true;
  bool last_line_blank = false;
  bool setext = false;
  bool fenced = false;
  bool ordered = false;
  bool tight = true;
  bool removed = false;     // a paragraph made only of link reference definitions
  bool ends_blank = false;  // List, Item once closed: whether it ends with a blank line, at any depth
  std::int8_t task = -1;    // Item: -1 none, 0 unchecked, 1 checked
  std::uint8_t level = 0;
  std::uint8_t html_type = 0;
  char marker = 0;  // List: bullet character or ordered delimiter; CodeBlock: fence character
  std::uint32_t parent = kNone;
  std::uint32_t first_child = kNone;
  std::uint32_t last_child = kNone;
  std::uint32_t next = kNone;
  std::uint32_t line_first = 0;
  std::uint32_t line_count = 0;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::uint64_t start_line = 0;  // line number where the block opened
  // CodeBlock: the info string; FootnoteDefinition: the label as written (a view into the text). Kept in one
  // field: a large note holds hundreds of thousands of nodes.
  std::string_view info;

  // Fields of one type each, which share storage for the same reason; each is used on its type only.
  // CodeBlock: the opening fence's length and indentation.
  std::uint32_t& fence_length() { return pair_[0]; }
  std::uint32_t& fence_offset() { return pair_[1]; }
  // Item: the marker's indentation, and the columns from it to the content.
  std::uint32_t& marker_offset() { return pair_[0]; }
  std::uint32_t& padding() { return pair_[1]; }
  // Table: its first alignment in Blocks::aligns, and its number of columns.
  std::uint32_t& align_first() { return pair_[0]; }
  std::uint32_t& columns() { return pair_[1]; }
  // List: its first number. Item: where its task marker starts.
  std::uint64_t& number() { return wide_; }
  std::uint64_t& task_start() { return wide_; }
  std::uint32_t fence_length() const { return pair_[0]; }
  std::uint32_t fence_offset() const { return pair_[1]; }
  std::uint32_t marker_offset() const { return pair_[0]; }
  std::uint32_t padding() const { return pair_[1]; }
  std::uint32_t align_first() const { return pair_[0]; }
  std::uint32_t columns() const { return pair_[1]; }
  std::uint64_t number() const { return wide_; }
  std::uint64_t task_start() const { return wide_; }

 private:
  std::uint32_t pair_[2] = {0, 0};
  std::uint64_t wide_ = 0;
};

struct LinkDef {
  std::string_view dest;
  std::string_view title;
};

// The block pass: the tree of blocks with their lines, and the link reference definitions and footnote
// labels that the inline pass resolves against.
struct Blocks {
  std::vector<Node> nodes;
  std::vector<Line> lines;
  std::vector<Align> aligns;
  std::unordered_map<std::string, LinkDef> defs;
  std::unordered_map<std::string, bool> footnotes;
  const OutsideLabels* outside = nullptr;
  std::vector<Label> definitions;  // every definition, see Parser::definitions
  std::vector<Label> references;   // filled by the inline pass, see Parser::references
  bool any_definition = false;
  std::uint64_t work = 0;  // basic steps taken, see Parser::work
};

void parse_blocks(std::string_view text, Blocks& blocks, Arena& arena);

using markdown::normalize_label;

// Scanners over s from position i; each returns the length matched, 0 (or -1 where noted) when nothing is.
std::size_t scan_link_label(std::string_view s, std::size_t i);  // "[...]" including brackets
// Destination at i: sets dest (raw, still escaped) and returns the length, or -1.
long scan_link_destination(std::string_view s, std::size_t i, std::string_view& dest, bool& angle);
std::size_t scan_link_title(std::string_view s, std::size_t i);  // including its delimiters
std::size_t scan_html_tag(std::string_view s, std::size_t i);    // inline raw HTML at '<'
bool scan_html_open_or_close_tag_line(std::string_view s, std::size_t i);

// Backslash escapes and entity references resolved; returns a view into the input when nothing changed.
std::string_view unescape(std::string_view s, Arena& arena);
// The entity or numeric character reference at s[i] == '&': its length and decoded text, or 0.
std::size_t scan_entity(std::string_view s, std::size_t i, std::string_view& decoded, Arena& arena);
std::string_view lookup_entity(std::string_view name);  // name without '&' and ';'
// Splits a table row [start, end) into cells at unescaped pipes (an outer pipe on either side opens or
// closes the row); returns the number of cells.
std::size_t split_row(std::string_view s, std::uint64_t start, std::uint64_t end,
                      std::vector<std::pair<std::uint64_t, std::uint64_t>>& cells);

// The ASCII classes of base/ascii.h under the names the scanners use.
constexpr bool is_space_or_tab(char c) { return base::ascii::is_blank(c); }
constexpr bool is_ascii_punct(char c) { return base::ascii::is_punct(c); }
constexpr bool is_ascii_alpha(char c) { return base::ascii::is_alpha(c); }
constexpr bool is_ascii_digit(char c) { return base::ascii::is_digit(c); }
constexpr bool is_ascii_alnum(char c) { return base::ascii::is_alnum(c); }
inline bool is_line_end(char c) { return c == '\n' || c == '\r'; }

class InlineParser;

// The inline content of one leaf, gathered from its lines (without container prefixes).
struct InlineSource {
  // A segment maps a run of the inline buffer onto the input: buf [buf_start, buf_end) is input
  // [src, src + buf_end - buf_start). src_eol is where the line's ending ends (for breaks).
  struct Segment {
    std::uint64_t buf_start;
    std::uint64_t buf_end;
    std::uint64_t src;
    std::uint64_t src_eol;
  };
  std::string buf;
  std::vector<Segment> segments;
};

class Inlines {
 public:
  Inlines(std::string_view text, Blocks& blocks, Arena& arena);
  ~Inlines();
  // Parses source.buf and appends the events.
  void run(const InlineSource& source, std::vector<Event>& out);
  // Work counter: the number of basic steps taken, for tests bounding pathological inputs.
  std::uint64_t work() const;

 private:
  std::unique_ptr<InlineParser> impl_;
};

}  // namespace markdown::detail

namespace markdown::detail {

// Parses text and checks that every range lies inside it (on character boundaries when the text is valid
// UTF-8), that Start and End events pair up with equal ranges, that events nest inside their parents and
// that siblings do not overlap. Returns a description of the first fault, or an empty string.
std::string check_events(std::string_view text, std::uint64_t max_events);

}  // namespace markdown::detail
