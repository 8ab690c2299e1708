#include "pennet_doc/table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "pennet_doc/projection_check.h"

namespace pennet_doc::table {
namespace {

// The texts of a line's cells, or of their text ranges.
std::vector<std::string> cells(std::string_view text, const TableLine& line, bool trimmed) {
  std::vector<std::string> out;
  for (const TableCell& c : line.cells) {
    out.emplace_back(trimmed ? text.substr(c.text_start, c.text_end - c.text_start)
                             : text.substr(c.start, c.end - c.start));
  }
  return out;
}

Table parse(std::string_view text, std::uint64_t prefix_width = 0) {
  return Table::parse_range(text, 0, text.size(), prefix_width);
}

using Cells = std::vector<std::string>;

TEST(TableParse, LinesAndCells) {
  struct Case {
    std::string_view line;
    std::uint64_t prefix_width;
    Cells cells;  // text ranges
    bool leading, trailing;
  };
  const Case cases[] = {
      {"a|b", 0, {"a", "b"}, false, false},
      {"| a | b |", 0, {"a", "b"}, true, true},
      {"  | a | b |  ", 0, {"a", "b"}, true, true},
      {"| x \\| y |", 0, {"x \\| y"}, true, true},        // an escaped pipe is text
      {"| x \\\\| y |", 0, {"x \\\\", "y"}, true, true},  // an escaped backslash before a pipe is not
      {"no pipes", 0, {"no pipes"}, false, false},
      {"", 0, {""}, false, false},
      {"|", 0, {""}, true, false},  // one empty cell after the lone pipe
      {"||", 0, {""}, true, true},  // one empty cell between the pipes
      {"a|", 0, {"a"}, false, true},
      {"|a", 0, {"a"}, true, false},
      {"> | a |", 2, {"a"}, true, true},
      {"> | a |", 0, {">", "a"}, false, true},                // without prefix width the '>' is a cell
      {">>> | a |", 2, {">", "a"}, false, true},              // at most prefix-width bytes are prefix
      {"|\u3000a\u3000|", 0, {"\u3000a\u3000"}, true, true},  // only blanks and tabs are trimmed from cells
      {"\u3000| a |\u3000", 0, {"a"}, true, true},            // but any white space before and after the pipes counts
  };
  for (const Case& c : cases) {
    Table t = parse(c.line, c.prefix_width);
    ASSERT_EQ(t.lines.size(), c.line.empty() ? 0u : 1u) << c.line;
    if (c.line.empty()) continue;
    EXPECT_EQ(cells(c.line, t.lines[0], true), c.cells) << c.line;
    EXPECT_EQ(t.lines[0].leading_pipe, c.leading) << c.line;
    EXPECT_EQ(t.lines[0].trailing_pipe, c.trailing) << c.line;
    EXPECT_EQ(t.prefixed, c.prefix_width > 0) << c.line;
  }
}

TEST(TableParse, EmptyRangeHasNoLines) {
  EXPECT_TRUE(Table::parse_range("| a |", 2, 2, 0).lines.empty());
  // A line feed ends a line; nothing after it makes no further line.
  EXPECT_EQ(parse("|\n").lines.size(), 1u);
  EXPECT_EQ(parse("|\n\n").lines.size(), 2u);
}

TEST(TableParse, RangesOfThreeLines) {
  std::string_view text = "a|b\n---|---\nc|d";
  Table t = parse(text);
  ASSERT_EQ(t.lines.size(), 3u);
  for (const TableLine& line : t.lines) EXPECT_EQ(line.cells.size(), 2u);
  EXPECT_EQ(t.lines[1].start, 4u);
  EXPECT_EQ(t.lines[1].end, 11u);
  EXPECT_EQ(t.lines[2].cells[1], (TableCell{14, 15, 14, 15}));
  EXPECT_EQ(t.line_ending, "\n");
  EXPECT_FALSE(t.prefixed);
}

TEST(TableParse, LineEnding) {
  // A CR LF anywhere makes the table's line ending CR LF; no line's end includes the CR.
  std::string_view text = "| a |\n| - |\r\n| b |\n";
  Table t = parse(text);
  EXPECT_EQ(t.line_ending, "\r\n");
  ASSERT_EQ(t.lines.size(), 3u);
  EXPECT_EQ(t.lines[1].end, 11u);
  EXPECT_EQ(t.lines[1].content_end, 11u);
  EXPECT_EQ(parse("| a |\n|-|\n").line_ending, "\n");
}

TEST(TableParse, BlankCells) {
  // A cell of blanks only has an empty text range at its end; a tab is trimmed like a blank.
  std::string_view text = "|   |\tx|";
  Table t = parse(text);
  ASSERT_EQ(t.lines[0].cells.size(), 2u);
  EXPECT_EQ(t.lines[0].cells[0], (TableCell{1, 4, 4, 4}));
  EXPECT_EQ(t.lines[0].cells[1], (TableCell{5, 7, 6, 7}));
  EXPECT_EQ(trim_cell(" \t ", 0, 3), (Range{3, 3}));
  EXPECT_EQ(trim_cell(" a b\t", 0, 5), (Range{1, 4}));
}

TEST(TableParse, PrefixedLines) {
  std::string_view text = "> | a |\n>| b |\n> > | c |";
  Table t = parse(text, 2);
  ASSERT_EQ(t.lines.size(), 3u);
  EXPECT_EQ(t.lines[0].content_start, 2u);
  EXPECT_EQ(t.lines[1].content_start, 9u);   // '>' only: one byte of prefix
  EXPECT_EQ(t.lines[2].content_start, 17u);  // '> > ': cut after two bytes
  EXPECT_TRUE(t.lines[1].leading_pipe);
  EXPECT_FALSE(t.lines[2].leading_pipe);
}

// Realigned text is what a table reads like after realigning: each case gives the lines of the source and
// the lines of the result.
TEST(TableRealign, Cases) {
  struct Case {
    const char* name;
    std::string_view source;
    std::string_view realigned;  // empty: no result
  };
  const Case cases[] = {
      {"widths from the widest cell, at least 3", "a|b\n-|:-:\nxyz1|y",
       "| a    | b   |\n| ---- | :-: |\n| xyz1 | y   |"},
      {"left mark only", "|a|\n|:|", "| a   |\n| :-- |"},
      {"right mark", "|a|\n|--:|", "| a   |\n| --: |"},
      {"both marks", "|abcde|\n|:-:|", "| abcde |\n| :---: |"},
      {"the delimiter row does not widen a column", "|a|\n|----------|", "| a   |\n| --- |"},
      {"a wide character counts two columns", "|中|\n|-|\n|x|", "| 中  |\n| --- |\n| x   |"},
      {"a combining mark counts none", "|e\u0301e\u0301e\u0301|\n|-|", "| e\u0301e\u0301e\u0301 |\n| --- |"},
      {"CR LF kept", "|a|\r\n|-|\r\n", "| a   |\r\n| --- |"},
      {"blank cells", "| | |\n|-|-|", "|     |     |\n| --- | --- |"},
      {"one line", "| a | b |", ""},
      {"ragged rows", "| a | b |\n|---|---|\n| 1 | 2 | 3 |", ""},
      {"short delimiter row", "| a | b |\n|---|", ""},
  };
  for (const Case& c : cases) {
    Table t = parse(c.source);
    auto r = Table::realign(t, c.source, std::nullopt);
    if (c.realigned.empty()) {
      EXPECT_FALSE(r) << c.name;
      EXPECT_FALSE(Table::aligned(t, c.source)) << c.name;
      continue;
    }
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(r->text, c.realigned) << c.name;
    // The realigned form is aligned, and realigning it changes nothing.
    Table again = parse(r->text);
    EXPECT_TRUE(Table::aligned(again, r->text)) << c.name;
    EXPECT_EQ(Table::aligned(t, c.source), r->text == c.source) << c.name;
  }
}

// Realigned lines show as wide as the delimiter row: a line shorter in bytes, or longer in printable ASCII
// alone, rules realigned form out before any realigning.
TEST(TableRealign, WidthsCouldMatch) {
  const struct {
    std::string_view source;
    bool could;
  } cases[] = {
      {"| a   |\n| --- |\n| bcd |", true},
      {"| 中  |\n| --- |\n| x   |", true},
      {"| a  |\n| --- |", false},          // shorter
      {"| a    |\n| --- |", false},        // longer, ASCII alone
      {"| é    |\n| --- |", true},         // longer, but not ASCII alone
      {"| a\t   |\n| --- |", true},        // longer, but a tab shows no column
      {"|a|b|\n|---|---|\n|c|d|", false},  // by hand
      {"| a |", false},
  };
  for (const auto& c : cases) {
    const Table t = parse(c.source);
    EXPECT_EQ(Table::widths_could_match(t, c.source), c.could) << c.source;
    // Never false for a table in realigned form.
    if (const auto r = Table::realign(t, c.source, std::nullopt)) {
      EXPECT_TRUE(Table::widths_could_match(parse(r->text), r->text));
    }
  }
}

// The line at an offset, read alone, is the line that holds the offset in the whole table, for every offset
// of each table: header, delimiter row, last row, escaped pipes, short rows, CR LF endings, container
// prefixes and a table that ends before its text does.
TEST(TableLineAt, AgreesWithTheWholeTable) {
  const struct {
    std::string_view text;
    std::uint64_t start;
    std::uint64_t end;
    std::uint64_t prefix_width;
  } cases[] = {
      {"| a   | b   |\n| --- | --- |\n| c   | d   |", 0, std::string_view::npos, 0},
      {"| a   | b   |\n| --- | --- |\n| c   | d   |\n", 0, std::string_view::npos, 0},
      {"x \\| y | z\n-|-\n\\|a|b\\\\|c\n|", 0, std::string_view::npos, 0},
      {"a|b|c\n-|-|-\nd\n|e|\n\n", 0, std::string_view::npos, 0},
      {"a|b\r\n-|-\r\nc|d\r\n", 0, std::string_view::npos, 0},
      {"> a|b\n> -|-\n>  c|d\n", 0, std::string_view::npos, 2},
      {"para\n\n|a|b|\n|-|-|\n|c|d|\n\nafter\n", 6, 23, 0},
      {"|a|b|", 0, std::string_view::npos, 0},
  };
  for (const auto& c : cases) {
    const std::uint64_t end = std::min<std::uint64_t>(c.end, c.text.size());
    const Table whole = Table::parse_range(c.text, c.start, end, c.prefix_width);
    for (std::uint64_t p = 0; p <= c.text.size(); ++p) {
      std::optional<LineAt> expected;
      for (std::size_t l = 0; l < whole.lines.size(); ++l) {
        if (whole.lines[l].start <= p && p <= whole.lines[l].end) {
          expected = LineAt{std::min<std::size_t>(l, 2), whole.lines[l]};
          break;
        }
      }
      const std::string context = std::string(c.text) + " at " + std::to_string(p);
      EXPECT_EQ(line_at(c.text, c.start, end, c.prefix_width, p), expected) << context;
      // The text through the line alone is enough.
      const std::uint64_t feed = c.text.find('\n', p);
      const std::string_view through = c.text.substr(0, feed == std::string_view::npos ? feed : feed + 1);
      EXPECT_EQ(line_at(through, c.start, end, c.prefix_width, p), expected) << context;
    }
  }
}

// Reading the widths line by line from a note's bytes, a gap among them included, rules realigned form in
// or out exactly as the whole parsed table does.
TEST(TableLineAt, WidthsCouldMatchAsTheWholeTable) {
  const struct {
    std::string_view text;
    std::uint64_t start;
    std::uint64_t end;
  } cases[] = {
      {"| a   |\n| --- |\n| bcd |", 0, std::string_view::npos},
      {"| a   |\n| --- |\n| bcd |\n", 0, std::string_view::npos},
      {"| 中  |\n| --- |\n| x   |", 0, std::string_view::npos},
      {"| a  |\n| --- |", 0, std::string_view::npos},
      {"| a    |\n| --- |", 0, std::string_view::npos},
      {"| é    |\n| --- |", 0, std::string_view::npos},
      {"|a|b|\n|---|---|\n|c|d|", 0, std::string_view::npos},
      {"| a   |\n| --- |\n| bcd |\n| e   |\n| fgh  |", 0, std::string_view::npos},  // the last line is wider
      {"| a   |\n| --- |\n| b |", 0, std::string_view::npos},                       // the last line is shorter
      {"| a   |\r\n| --- |\r\n| bcd |\r\n", 0, std::string_view::npos},
      {"| a |", 0, std::string_view::npos},
      {"", 0, 0},
      {"x\n\n| a   |\n| --- |\n| bcd |\n\nmore text", 3, 26},
      {"x\n\n| a   |\n| --- |\n| bcd |\n\nmore text", 3, 24},
  };
  for (const auto& c : cases) {
    const std::uint64_t end = std::min<std::uint64_t>(c.end, c.text.size());
    const bool expected = Table::widths_could_match(Table::parse_range(c.text, c.start, end, 0), c.text);
    for (std::uint64_t gap = 0; gap <= c.text.size(); gap += 5) {
      // An edit leaves the gap at `gap`; the text stays the same.
      NoteText note{std::string(c.text)};
      note.replace(gap, 1, c.text.substr(gap, 1));
      EXPECT_EQ(widths_could_match(note, c.start, end), expected) << c.text << " gap at " << gap;
    }
  }
}

TEST(TableRealign, CellStarts) {
  std::string_view source = "a|b\n-|:-:\nxyz1|y";
  auto r = Table::realign(parse(source), source, std::nullopt);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->cell_starts, (std::vector<std::vector<std::uint64_t>>{{2, 9}, {17, 24}, {32, 39}}));
  for (const auto& line : r->cell_starts) {
    for (std::uint64_t at : line) EXPECT_EQ(r->text[at - 1], ' ');
  }
}

TEST(TableRealign, KeepPointKeepsBlanksBeforeTheCaret) {
  std::string_view source = "| abc  | c |\n|---|---|";
  Table t = parse(source);
  struct Case {
    std::optional<KeepPoint> keep;
    std::string_view realigned;
  };
  const Case cases[] = {
      {std::nullopt, "| abc | c   |\n| --- | --- |"},
      {KeepPoint{0, 0, 6}, "| abc  | c   |\n| ---- | --- |"},     // the caret after one blank keeps it
      {KeepPoint{0, 0, 7}, "| abc   | c   |\n| ----- | --- |"},   // after both
      {KeepPoint{0, 0, 99}, "| abc   | c   |\n| ----- | --- |"},  // never beyond the cell's end
      {KeepPoint{0, 0, 3}, "| abc | c   |\n| --- | --- |"},       // inside the text: nothing kept
      {KeepPoint{0, 1, 7}, "| abc | c   |\n| --- | --- |"},       // another cell: nothing kept here
  };
  for (const Case& c : cases) {
    auto r = Table::realign(t, source, c.keep);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->text, c.realigned) << (c.keep ? c.keep->offset : 0);
  }
}

TEST(TableRealign, PrefixedTablesAreNeverAligned) {
  std::string_view aligned = "| a   |\n| --- |";
  EXPECT_TRUE(Table::aligned(parse(aligned), aligned));
  EXPECT_FALSE(Table::aligned(parse(aligned, 2), aligned));
  std::string_view quoted = "> | a   |\n> | --- |";
  EXPECT_FALSE(Table::aligned(parse(quoted, 2), quoted));
}

TEST(TableEmptyRow, ShapedLikeTheHeader) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"| a | b | c |", "|  |  |  |"},
      {"a | b", " |  "},
      {"| a | b", "|  |  "},
      {"a | b |", " |  |"},
      {"| a |", "|  |"},
      {"a", " "},
  };
  for (const auto& [header, row] : cases) EXPECT_EQ(Table::empty_row(parse(header)), row) << header;
}

// Table projections, written as the display text with the cell ranges checked separately.
std::vector<std::string> describe(const Projection& p) {
  std::vector<std::string> out;
  for (const Segment& s : p.segments) {
    std::string bytes = p.text.substr(s.display_start, s.length);
    if (s.kind.tag == SegmentKind::Tag::Mark) bytes = "<" + bytes + ">";
    if (s.kind.style.strong) bytes = "(s)" + bytes;
    out.push_back(bytes);
  }
  return out;
}

// The first table block of a parse (a nested list item adds an empty paragraph for its outer item).
const Block& table_block(const Blocks& parsed) {
  for (const Block& b : parsed.blocks) {
    if (b.kind == BlockKind::Table) return b;
  }
  ADD_FAILURE() << "no table block";
  return parsed.blocks.at(0);
}

using Rows = std::vector<std::vector<CellRange>>;

TEST(TableProject, Inactive) {
  std::string_view text = "| a | b |\n|---|:-:|\n| 1 | **2** |";
  Blocks parsed = block::parse_blocks(text, true);
  const Block& b = table_block(parsed);
  auto p = project(text, b, Reveal{});
  ASSERT_TRUE(p);
  ASSERT_TRUE(p->table);
  EXPECT_EQ(p->text, "a\nb\n1\n2");
  EXPECT_EQ(p->table->rows, (Rows{{{0, 1}, {2, 3}}, {{4, 5}, {6, 7}}}));
  EXPECT_EQ(p->table->alignments, (std::vector<Align>{Align::Left, Align::Center}));
  EXPECT_FALSE(p->table->active_cell);
  EXPECT_EQ(describe(*p), (std::vector<std::string>{"a", "b", "1", "(s)2"}));
  EXPECT_EQ(p->segments[3].source_start, 28u);
  EXPECT_TRUE(check::projection_invariants(text, b, *p));
  // display::project hands tables over unchanged.
  EXPECT_EQ(display::project(text, b, Reveal{}), *p);
}

TEST(TableProject, ActiveCellShowsItsSource) {
  std::string_view text = "| a | b |\n|---|:-:|\n| 1 | **2** |";
  Blocks parsed = block::parse_blocks(text, true);
  const Block& b = table_block(parsed);
  struct Case {
    std::uint64_t caret;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> active;
    std::vector<std::string> segments;
  };
  const Case cases[] = {
      {28, {{1, 1}}, {"a", "b", "1", "<**>", "(s)2", "<**>"}},
      {25, {{1, 1}}, {"a", "b", "1", "<**>", "(s)2", "<**>"}},  // on the blank before the cell's text
      {24, {{1, 0}}, {"a", "b", "1", "(s)2"}},                  // on the pipe: the cell it closes
      {20, {{1, 0}}, {"a", "b", "1", "(s)2"}},                  // at the line's start
      {33, {{1, 1}}, {"a", "b", "1", "<**>", "(s)2", "<**>"}},  // past the last pipe: the last cell
      {2, {{0, 0}}, {"a", "b", "1", "(s)2"}},
      {12, std::nullopt, {"a", "b", "1", "(s)2"}},  // the delimiter row has no cell
  };
  for (const Case& c : cases) {
    auto p = project(text, b, Reveal{c.caret, std::nullopt, true});
    ASSERT_TRUE(p) << c.caret;
    EXPECT_EQ(p->table->active_cell, c.active) << c.caret;
    EXPECT_EQ(describe(*p), c.segments) << c.caret;
    EXPECT_TRUE(check::projection_invariants(text, b, *p)) << c.caret;
  }
  // The caret decides, not the anchor; an inactive block shows no cell's source.
  EXPECT_FALSE(project(text, b, Reveal{std::nullopt, 28, true})->table->active_cell);
  EXPECT_FALSE(project(text, b, Reveal{28, std::nullopt, false})->table->active_cell);
}

TEST(TableProject, EmptyCells) {
  // A cell of three blanks shows its middle blank; a cell made up for a short row has an empty range.
  std::string_view text = "| a | b |\n|---|---|\n|   |\n| x ||";
  Blocks parsed = block::parse_blocks(text, true);
  const Block& b = table_block(parsed);
  auto p = project(text, b, Reveal{});
  ASSERT_TRUE(p);
  EXPECT_EQ(p->text, "a\nb\n \n\nx\n");
  EXPECT_EQ(p->table->rows, (Rows{{{0, 1}, {2, 3}}, {{4, 5}, {6, 6}}, {{7, 8}, {9, 9}}}));
  EXPECT_EQ(p->segments[2].source_start, 22u);
  EXPECT_TRUE(check::projection_invariants(text, b, *p));
  // In the active cell an empty cell also keeps its blank.
  auto active = project(text, b, Reveal{22, std::nullopt, true});
  EXPECT_EQ(active->table->active_cell, (std::pair<std::uint64_t, std::uint64_t>{1, 0}));
  EXPECT_EQ(active->text, p->text);
}

TEST(TableProject, InsideQuote) {
  std::string_view text = "> | a | b |\n> |---|---|\n> | 1 | 2 |";
  Blocks parsed = block::parse_blocks(text, true);
  const Block& b = table_block(parsed);
  auto p = project(text, b, Reveal{30, std::nullopt, true});
  ASSERT_TRUE(p);
  EXPECT_EQ(p->text, "a\nb\n1\n2");
  std::vector<std::uint64_t> sources;
  for (const Segment& s : p->segments) sources.push_back(s.source_start);
  EXPECT_EQ(sources, (std::vector<std::uint64_t>{4, 8, 28, 32}));
  EXPECT_EQ(p->table->active_cell, (std::pair<std::uint64_t, std::uint64_t>{1, 0}));
  EXPECT_TRUE(check::projection_invariants(text, b, *p));
}

// Regression: a table in a list item was read with the item's marker on its first line and the indentation
// stripped from the others, which no longer reads as a table, so the table was drawn as raw source; and the
// caret's cell on the header line was counted from the marker.
TEST(TableProject, InsideListItem) {
  const std::string_view texts[] = {
      "- | a | b |\n  |---|---|\n  | 1 | 2 |",
      "1. | a | b |\n   |---|---|\n   | 1 | 2 |",
      "> - | a | b |\n>   |---|---|\n>   | 1 | 2 |",
      "- - | a | b |\n    |---|---|\n    | 1 | 2 |",
  };
  for (std::string_view text : texts) {
    Blocks parsed = block::parse_blocks(text, true);
    const Block& b = table_block(parsed);
    const std::uint64_t a = text.find('a');
    auto p = project(text, b, Reveal{a, std::nullopt, true});
    ASSERT_TRUE(p) << text;
    EXPECT_EQ(p->text, "a\nb\n1\n2") << text;
    EXPECT_EQ(p->table->active_cell, (std::pair<std::uint64_t, std::uint64_t>{0, 0})) << text;
    EXPECT_EQ(p->segments.at(0).source_start, a) << text;
    EXPECT_EQ(p->segments.at(3).source_start, text.rfind('2')) << text;
    EXPECT_TRUE(check::projection_invariants(text, b, *p)) << text;
  }
}

TEST(TableProject, NotATableFallsBack) {
  // A table block whose text does not read as a table on its own: the generic projection takes over.
  std::string_view text = "| a |\n|---|";
  Block b;
  b.kind = BlockKind::Table;
  b.line_start = 0;
  b.content_start = 6;
  b.end = 11;
  b.pieces = {Piece::text(6, 11, {0, 0, 0, 1, 0})};
  EXPECT_FALSE(project(text, b, Reveal{}));
  Projection p = display::project(text, b, Reveal{});
  EXPECT_FALSE(p.table);
  EXPECT_EQ(p.text, "|---|");
}

}  // namespace
}  // namespace pennet_doc::table
