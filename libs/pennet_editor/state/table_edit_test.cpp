#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/utf8.h"
#include "pennet_doc/block.h"
#include "pennet_doc/table.h"
#include "pennet_editor/state.h"
#include "pennet_editor/state/marked_text.h"

namespace pennet_editor::state {
namespace {

using pennet_doc::table::Table;

using testing::shown;

// A document over a marked text, with the selection the marks give. The clock never moves, so typing
// steps join whenever the undo rule lets them.
struct Fixture {
  base::FakeClock clock;
  Document doc;

  explicit Fixture(std::string_view marked) : doc(testing::marked(marked, clock)) {}
};

std::string lines(std::initializer_list<std::string_view> ls, std::string_view ending = "\n") {
  std::string out;
  for (const std::string_view l : ls) {
    if (!out.empty()) out += ending;
    out += l;
  }
  return out;
}

// Whether every line of the text has its pipes at the same byte columns (the tables tested hold ASCII only).
bool columns_line_up(std::string_view text) {
  std::vector<std::vector<std::size_t>> pipes;
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    pipes.emplace_back();
    for (std::size_t i = start; i < end; ++i) {
      if (text[i] == '|') pipes.back().push_back(i - start);
    }
    start = end + 1;
  }
  return std::all_of(pipes.begin(), pipes.end(), [&](const auto& p) { return p == pipes.front(); });
}

// Runs the command on a document made from each case's marked text and compares the marked result.
template <class Command>
void expect_each(const std::vector<testing::Case>& cases, Command command) {
  for (const testing::Case& c : cases) {
    Fixture f(c.before);
    command(f.doc);
    EXPECT_EQ(shown(f.doc), c.after) << c.before;
  }
}

const std::string kAligned = lines({"| a   | b   |", "| --- | --- |", "| c   | d   |"});

TEST(TableCursor, FindsTheCaretsCell) {
  struct Case {
    std::string marked;
    bool found;
    std::uint64_t row = 0;
    std::uint64_t cell = 0;
  };
  const std::vector<Case> cases = {
      {lines({"| a‸   | b   |", "| --- | --- |", "| c   | d   |"}), true, 0, 0},
      {lines({"| a   | b   |", "| --- | --- |", "| c   ‸| d   |"}), true, 2, 0},  // on a pipe: the cell it closes
      {lines({"| a   | b   |", "| --- | --- |", "| c   | d   |‸"}), true, 2, 1},  // after the last pipe
      {lines({"| a   | b   |", "| -‸-- | --- |", "| c   | d   |"}), false},       // the delimiter row
      {lines({"| a   | ◊b   |", "| --- | --- |", "| c‸   | d   |"}), true, 2, 0},
      {"◊text\n\n" + lines({"| a   | b   |", "| --- | --- |", "| c‸   | d   |"}), false},  // anchor outside
      {"para‸\n\n" + kAligned, false},
      {lines({"> | a | b |", "> | - | - |", "> | c‸ | d |"}), true, 2, 0},
  };
  for (const Case& c : cases) {
    Fixture f(c.marked);
    const auto cursor = f.doc.table_cursor();
    ASSERT_EQ(cursor.has_value(), c.found) << c.marked;
    if (!cursor) continue;
    EXPECT_EQ(cursor->row, c.row) << c.marked;
    EXPECT_EQ(cursor->cell, c.cell) << c.marked;
  }
}

// The caret's cell read from its line alone is the one the whole table gives, for every anchor and head in
// each note: header, delimiter row and last row, escaped pipes, a short row, CR LF endings, a quote, a
// list item and a table between paragraphs.
TEST(CaretCell, AgreesWithTheTableCursor) {
  const std::vector<std::string> notes = {
      kAligned,
      lines({"a \\| b|c", "-|-", "\\||d\\\\|e", "f"}),
      lines({"| a | b | c |", "|---|---|---|", "| d |", "| e | f | g |"}),
      lines({"| a   | b   |", "| --- | --- |", "| c   | d   |", ""}, "\r\n"),
      lines({"> | a | b |", "> | - | - |", "> | c | d |"}),
      lines({"- x", "", "  | a |", "  |---|", "  | c |"}),
      lines({"para", "", "|a|b|", "|-|-|", "|c|d|", "", "after"}),
  };
  for (const std::string& note : notes) {
    base::FakeClock clock;
    Document doc(note, clock);
    for (Offset anchor = 0; anchor <= note.size(); ++anchor) {
      for (Offset head = 0; head <= note.size(); ++head) {
        doc.select({anchor, head});
        const auto whole = doc.table_cursor();
        const auto alone = doc.caret_cell();
        const std::string context = note + " anchor " + std::to_string(anchor) + " head " + std::to_string(head);
        ASSERT_EQ(alone.has_value(), whole.has_value()) << context;
        if (!whole) continue;
        EXPECT_EQ(alone->block, whole->block) << context;
        EXPECT_EQ(alone->row, std::min<std::uint64_t>(whole->row, 2)) << context;
        EXPECT_EQ(alone->cell, whole->cell) << context;
        EXPECT_EQ(alone->line, whole->table.lines[whole->row]) << context;
      }
    }
  }
}

// Typing finds its cell from the caret's row and rules re-laying in or out without reading the whole
// table; what it writes is what re-laying the whole table gives: every row when a column widens, the
// caret's row alone when none does, and nothing but the cell in a table that was not aligned.
TEST(TypeInTable, ReadsTheCaretsRowAlone) {
  const std::vector<testing::Case> cases = {
      // The header row widens its column.
      {lines({"| abc‸ | b   |", "| --- | --- |", "| c   | d   |"}),
       lines({"| abcz‸ | b   |", "| ---- | --- |", "| c    | d   |"})},
      // The last row widens its column; the delimiter row keeps its alignment marks.
      {lines({"| a   | b   |", "| :-: | --: |", "| c   | def‸ |"}),
       lines({"| a   | b    |", "| :-: | ---: |", "| c   | defz‸ |"})},
      // Without widening only the caret's cell changes.
      {lines({"| a   | b   |", "| --- | --- |", "| c‸   | d   |", "| e   | f   |"}),
       lines({"| a   | b   |", "| --- | --- |", "| cz‸  | d   |", "| e   | f   |"})},
      // Escaped pipes stay in their cells.
      {lines({"| a\\|b | c   |", "| ---- | --- |", "| \\|‸   | d   |"}),
       lines({"| a\\|b | c   |", "| ---- | --- |", "| \\|z‸  | d   |"})},
      // A row with fewer cells: not aligned, only the cell changes.
      {lines({"| a   | b   |", "| --- | --- |", "| c‸   |"}), lines({"| a   | b   |", "| --- | --- |", "| cz‸   |"})},
      // Unaligned: the widening letter re-lays nothing.
      {lines({"|a|b|", "|-|-|", "|cde‸|f|"}), lines({"|a|b|", "|-|-|", "|cdez‸|f|"})},
      // An aligned table with CR LF line endings.
      {lines({"| a   | b   |", "| --- | --- |", "| cde‸ | d   |"}, "\r\n"),
       lines({"| a    | b   |", "| ---- | --- |", "| cdez‸ | d   |"}, "\r\n")},
  };
  expect_each(cases, [](Document& doc) { doc.insert("z"); });
}

// Typed text is escaped so that it stays inside its cell.
TEST(TypeInTable, EscapesPipesAndLineBreaks) {
  struct Case {
    std::string typed;
    std::string cell;
  };
  const std::vector<Case> cases = {
      {"|", "x\\|"},
      {"one\ntwo", "xone<br>two"},
      {"one\r\ntwo", "xone<br>two"},
      {"a\rb", "xa\rb"},
  };
  for (const Case& c : cases) {
    Fixture f(lines({"x‸|y", "-|-"}));
    f.doc.insert(c.typed);
    EXPECT_EQ(f.doc.text(), c.cell + "|y\n-|-") << c.typed;
    EXPECT_EQ(f.doc.head(), c.cell.size());
  }
}

// An aligned table is re-laid after each keystroke with the caret right after the typed letter; letters in
// quick succession are one undo step and a blank starts the next. A blank just typed stays in its cell and
// the table still counts as aligned, so the next word is re-laid as well.
TEST(TypeInTable, AlignedTableStaysAlignedWhileTyping) {
  Fixture f(lines({"| a‸   | b   |", "| --- | --- |", "| c   | d   |"}));
  const std::vector<std::string> after = {
      lines({"| ax‸  | b   |", "| --- | --- |", "| c   | d   |"}),
      lines({"| axy‸ | b   |", "| --- | --- |", "| c   | d   |"}),
      lines({"| axyz‸ | b   |", "| ---- | --- |", "| c    | d   |"}),
      lines({"| axyz ‸ | b   |", "| ----- | --- |", "| c     | d   |"}),
      lines({"| axyz w‸ | b   |", "| ------ | --- |", "| c      | d   |"}),
  };
  const std::string typed = "xyz w";
  for (std::size_t i = 0; i < typed.size(); ++i) {
    f.doc.insert(typed.substr(i, 1));
    EXPECT_EQ(shown(f.doc), after[i]) << i;
    EXPECT_TRUE(columns_line_up(f.doc.text())) << i;
  }
  ASSERT_EQ(f.doc.history().undo_steps().size(), 2u);
  f.doc.undo();
  EXPECT_EQ(shown(f.doc), after[2]);
  f.doc.undo();
  EXPECT_EQ(shown(f.doc), lines({"| a‸   | b   |", "| --- | --- |", "| c   | d   |"}));
}

// A table that is not aligned keeps its shape: only the cell's text changes.
TEST(TypeInTable, UnalignedTablesChangeOnlyTheCell) {
  const std::vector<testing::Case> cases = {
      {lines({"a‸|b", "-|-", "c|d"}), lines({"az‸|b", "-|-", "c|d"})},
      {lines({"|  a‸ |b|", "|---|-|", "|c|d|"}), lines({"|  az‸ |b|", "|---|-|", "|c|d|"})},
      // Aligned but inside a quote: prefixed tables are never re-laid.
      {lines({"> | a‸   | b   |", "> | --- | --- |", "> | c   | d   |"}),
       lines({"> | az‸   | b   |", "> | --- | --- |", "> | c   | d   |"})},
      // Ragged rows cannot be re-laid.
      {lines({"| a‸   | b   |", "| --- | --- |", "| c   |"}), lines({"| az‸   | b   |", "| --- | --- |", "| c   |"})},
  };
  expect_each(cases, [](Document& doc) { doc.insert("z"); });
}

// An edit that makes an aligned table ragged (here a bare pipe splits a cell) is written back as it is,
// without re-laying.
TEST(EditTable, EditThatBreaksTheShapeIsNotReLaid) {
  Fixture f(lines({"| ab‸  | c   |", "| --- | --- |", "| d   | e   |"}));
  ASSERT_TRUE(Table::aligned(f.doc.table_cursor()->table, f.doc.text()));
  f.doc.edit_table(0, {Edit{3, 3, "|"}}, 4, EditKind::Table);
  EXPECT_EQ(shown(f.doc), lines({"| a|‸b  | c   |", "| --- | --- |", "| d   | e   |"}));
}

// Anywhere in the blanks of an empty cell, typed text lands one blank after the opening pipe.
TEST(TypeInTable, EmptyCellTakesTextAfterTheFirstBlank) {
  const std::vector<std::string> carets = {
      lines({"| a   | b   |", "| --- | --- |", "|‸     | d   |"}),
      lines({"| a   | b   |", "| --- | --- |", "|  ‸   | d   |"}),
      lines({"| a   | b   |", "| --- | --- |", "|     ‸| d   |"}),
  };
  for (const std::string& c : carets) {
    Fixture f(c);
    f.doc.insert("z");
    EXPECT_EQ(shown(f.doc), lines({"| a   | b   |", "| --- | --- |", "| z‸   | d   |"})) << c;
  }
  Fixture tight(lines({"a|‸|c", "-|-|-"}));  // an empty cell of no bytes takes the text at its start
  tight.doc.insert("z");
  EXPECT_EQ(shown(tight.doc), lines({"a|z‸|c", "-|-|-"}));
}

// Typing over a selection across cells empties the selected part of every cell, the delimiter row
// untouched, and types where the first cleared part began.
TEST(TypeInTable, TypingOverCellsClearsThemFirst) {
  Fixture f(lines({"| a◊b  | cd  |", "| --- | --- |", "| ef  | gh  |", "| ij  | k‸l  |"}));
  f.doc.insert("z");
  EXPECT_EQ(shown(f.doc), lines({"| az‸  |     |", "| --- | --- |", "|     |     |", "|     | l   |"}));
  // The typed letter joins the clearing step under the undo rule.
  EXPECT_EQ(f.doc.history().undo_steps().size(), 1u);
  f.doc.undo();
  EXPECT_EQ(shown(f.doc), lines({"| a◊b  | cd  |", "| --- | --- |", "| ef  | gh  |", "| ij  | k‸l  |"}));
}

// Typed text always lands. A selection whose low end lies on the delimiter row and that holds no cell
// text leaves the caret on that row after clearing; the text then goes into the next cell. When clearing
// unmakes the table, the text is typed as ordinary text at the caret.
TEST(TypeInTable, TypedTextLandsWhenClearingLeavesNoCell) {
  const std::vector<testing::Case> cases = {
      {lines({"| a   | b   |", "| -◊-- | --- |", "|  ‸   | d   |"}),
       lines({"| a   | b   |", "| --- | --- |", "| z‸   | d   |"})},
      {lines({"| a   | b   |", "| --- | -◊-- |", "|     |   ‸  |"}),
       lines({"| a   | b   |", "| --- | --- |", "| z‸   |     |"})},
      // Clearing 'a' and 'b' leaves a header of one cell over a delimiter row of two: no table any more.
      {lines({"◊a|b", "-|-", "c‸|d"}), lines({"z‸|", "-|-", "|d"})},
  };
  expect_each(cases, [](Document& doc) { doc.insert("z"); });
}

// Backspace and Delete stop at the edges of a cell's text and still take the key.
TEST(DeleteInTable, StopsAtTheCellsText) {
  struct Case {
    std::string before;
    Direction direction;
    Unit unit;
    std::string after;
  };
  const std::vector<Case> cases = {
      {lines({"| a   | ‸bc  |", "| --- | --- |"}), Direction::Backward, Unit::Grapheme,
       lines({"| a   | ‸bc  |", "| --- | --- |"})},
      {lines({"| a   | bc‸  |", "| --- | --- |"}), Direction::Forward, Unit::Grapheme,
       lines({"| a   | bc‸  |", "| --- | --- |"})},
      {lines({"| a   | b‸c  |", "| --- | --- |"}), Direction::Backward, Unit::Grapheme,
       lines({"| a   | ‸c   |", "| --- | --- |"})},
      {lines({"| a   | b‸c  |", "| --- | --- |"}), Direction::Forward, Unit::Grapheme,
       lines({"| a   | b‸   |", "| --- | --- |"})},
      {lines({"a|x‸ yz|b", "-|-|-"}), Direction::Forward, Unit::Word, lines({"a|x‸|b", "-|-|-"})},
      {lines({"a|x yz‸|b", "-|-|-"}), Direction::Backward, Unit::Word, lines({"a|x ‸|b", "-|-|-"})},
      // In the blanks after the text one character goes; the caret stays in the cell.
      {lines({"a|x  ‸|b", "-|-|-"}), Direction::Backward, Unit::Grapheme, lines({"a|x ‸|b", "-|-|-"})},
      // Backspace in an empty header row does nothing.
      {lines({"|  ‸ | b |", "|---|---|", "| c | d |"}), Direction::Backward, Unit::Grapheme,
       lines({"|  ‸ | b |", "|---|---|", "| c | d |"})},
  };
  for (const Case& c : cases) {
    Fixture f(c.before);
    const auto revision = f.doc.revision();
    EXPECT_TRUE(f.doc.delete_in_table(c.unit, c.direction)) << c.before;
    EXPECT_EQ(shown(f.doc), c.after) << c.before;
    if (c.before == c.after) {
      EXPECT_EQ(f.doc.revision(), revision) << c.before;
    }
  }
  Fixture outside("par‸a\n\n" + kAligned);
  EXPECT_FALSE(outside.doc.delete_in_table(Unit::Grapheme, Direction::Backward));
}

// Regression: Delete with the caret in front of a row's first cell (at the row's start, in its quote or list
// prefix, or before its leading pipe) deleted from the caret on, so the prefix and the pipe went with the
// first character and the row fell out of its table. The deletion now starts where the cell starts.
TEST(DeleteInTable, DeleteBeforeTheFirstCellStaysInTheCell) {
  const std::vector<testing::Case> cases = {
      {lines({"> | a |", "> |---|", "‸> | c |"}), lines({"> | a |", "> |---|", "‸> | |"})},
      {lines({"> | a |", "> |---|", ">‸ | c |"}), lines({"> | a |", "> |---|", ">‸ | |"})},
      {lines({"- x", "", "  | a |", "  |---|", "‸  | c |"}), lines({"- x", "", "  | a |", "  |---|", "‸  | |"})},
      {lines({"| a | b |", "|---|---|", "‸| cat | d |"}), lines({"| a | b |", "|---|---|", "‸|at | d |"})},
      {lines({"| a | b |", "|---|---|", "‸|  |  |"}), lines({"| a | b |", "|---|---|", "‸||  |"})},
  };
  expect_each(cases, [](Document& doc) { doc.delete_forward(Unit::Grapheme); });
  Fixture aligned(lines({"| a   | b   |", "| --- | --- |", "‸| c   | d   |"}));
  aligned.doc.delete_forward(Unit::Grapheme);
  // The table stays aligned; re-laying puts the caret into the cell.
  EXPECT_EQ(shown(aligned.doc), lines({"| a   | b   |", "| --- | --- |", "| ‸    | d   |"}));
}

// Backspace in an empty body row removes it with the line break before it; the caret goes to the last
// cell of the row above, or of the header row from the first body row.
TEST(DeleteInTable, BackspaceInAnEmptyBodyRowRemovesIt) {
  struct Case {
    std::string before;
    std::string after;
  };
  const std::vector<Case> cases = {
      {lines({"| a   | b   |", "| --- | --- |", "|  ‸   |     |"}), lines({"| a   | b‸   |", "| --- | --- |"})},
      {lines({"| a   | b   |", "| --- | --- |", "| c   | d   |", "|     |   ‸  |", "| e   | f   |"}),
       lines({"| a   | b   |", "| --- | --- |", "| c   | d‸   |", "| e   | f   |"})},
      {lines({"a|b", "-|-", "c|", "‸|"}), lines({"a|b", "-|-", "c‸|"})},
  };
  for (const Case& c : cases) {
    Fixture f(c.before);
    EXPECT_TRUE(f.doc.delete_in_table(Unit::Grapheme, Direction::Backward)) << c.before;
    EXPECT_EQ(shown(f.doc), c.after) << c.before;
    ASSERT_EQ(f.doc.history().undo_steps().size(), 1u);
    f.doc.undo();
    EXPECT_EQ(shown(f.doc), c.before);
  }
}

// The Backspace and Delete keys reach the table route first: inside a cell they act on the cell.
TEST(DeleteInTable, TheKeysGoThroughTheTableRoute) {
  Fixture back(lines({"| a   | b   |", "| --- | --- |", "|  ‸   |     |"}));
  back.doc.backspace(Unit::Grapheme);
  EXPECT_EQ(shown(back.doc), lines({"| a   | b‸   |", "| --- | --- |"}));
  Fixture forward(lines({"| a   | bc‸  |", "| --- | --- |", "| d   | e   |"}));
  forward.doc.delete_forward(Unit::Grapheme);
  EXPECT_EQ(shown(forward.doc), lines({"| a   | bc‸  |", "| --- | --- |", "| d   | e   |"}));
  EXPECT_TRUE(forward.doc.history().undo_steps().empty());
}

// A selection inside a table is cleared cell by cell; blanks, pipes and the delimiter row stay.
TEST(DeleteInTable, SelectionClearsCells) {
  Fixture f(lines({"| a◊b  | cd  |", "| --- | --- |", "| ef‸  | gh  |"}));
  EXPECT_TRUE(f.doc.delete_in_table(Unit::Grapheme, Direction::Forward));
  EXPECT_EQ(shown(f.doc), lines({"| a‸   |     |", "| --- | --- |", "|     | gh  |"}));
}

// Backspace over a blank that re-laying puts back changes nothing but the caret: no undo step, no revision.
TEST(EditTable, NoChangeMeansNoUndoStep) {
  Fixture f(lines({"| a  ‸ | b   |", "| --- | --- |"}));
  EXPECT_TRUE(f.doc.delete_in_table(Unit::Grapheme, Direction::Backward));
  EXPECT_EQ(shown(f.doc), lines({"| a ‸  | b   |", "| --- | --- |"}));
  EXPECT_TRUE(f.doc.history().undo_steps().empty());
  EXPECT_EQ(f.doc.revision(), 0u);
}

// New rows are empty, go after the given row and take the caret one blank after their first pipe; the
// + Row button always adds at the table's end.
TEST(TableRows, InsertAndAdd) {
  struct Case {
    std::string before;
    bool button;  // else Enter in the caret's last cell
    std::string after;
  };
  const std::vector<Case> cases = {
      {lines({"| a‸   | b   |", "| --- | --- |", "| c   | d   |"}), true,
       lines({"| a   | b   |", "| --- | --- |", "| c   | d   |", "| ‸    |     |"})},
      {lines({"| a   | b‸   |", "| --- | --- |", "| c   | d   |"}), false,
       lines({"| a   | b   |", "| --- | --- |", "| ‸    |     |", "| c   | d   |"})},
      {lines({"| a   | b   |", "| --- | --- |", "| c   | d‸   |", "| e   | f   |"}), false,
       lines({"| a   | b   |", "| --- | --- |", "| c   | d   |", "| ‸    |     |", "| e   | f   |"})},
      {lines({"> | a |", "> |---|", "> | c‸ |"}), true, lines({"> | a |", "> |---|", "> | c |", "> | ‸ |"})},
      {lines({"| a‸   | b   |", "| --- | --- |"}, "\r\n"), true,
       lines({"| a   | b   |", "| --- | --- |", "| ‸    |     |"}, "\r\n")},
  };
  for (const Case& c : cases) {
    Fixture f(c.before);
    if (c.button) {
      EXPECT_TRUE(f.doc.add_table_row()) << c.before;
    } else {
      f.doc.enter();
    }
    EXPECT_EQ(shown(f.doc), c.after) << c.before;
    EXPECT_EQ(f.doc.history().undo_steps().size(), 1u) << c.before;
  }
  Fixture outside("para‸\n\n" + kAligned);
  EXPECT_FALSE(outside.doc.add_table_row());
  EXPECT_FALSE(outside.doc.add_table_column());
}

// The + Column button adds one empty cell at the end of every row, whatever cell the caret is in, and puts
// the caret into the new cell of its row. Rows without a trailing pipe gain a real cell too.
TEST(TableColumns, AddColumn) {
  struct Case {
    std::string before;
    std::string after;
  };
  const std::vector<Case> cases = {
      {lines({"| a   | b   |", "| --- | --- |", "| c‸   | d   |"}),
       lines({"| a   | b   |     |", "| --- | --- | --- |", "| c   | d   | ‸    |"})},
      {lines({"a | b‸", "--- | ---", "c | d"}), lines({"a | b | ‸ |", "--- | --- | ---", "c | d |  |"})},
      {lines({"| a | b |", "|---|---|", "| c‸ | d"}), lines({"| a | b |  |", "|---|---| --- |", "| c | d | ‸ |"})},
      {lines({"| a‸", "| ---", "| c"}), lines({"| a | ‸ |", "| --- | ---", "| c |  |"})},
  };
  for (const Case& c : cases) {
    Fixture f(c.before);
    ASSERT_TRUE(f.doc.add_table_column()) << c.before;
    EXPECT_EQ(shown(f.doc), c.after) << c.before;
    const auto cursor = f.doc.table_cursor();
    ASSERT_TRUE(cursor) << c.before;
    const Table& t = cursor->table;
    const std::size_t header_cells = t.lines[0].cells.size();
    for (const auto& line : t.lines) {
      ASSERT_EQ(line.cells.size(), header_cells) << c.before;
      if (&line != &t.lines[1]) {
        EXPECT_EQ(line.cells.back().text_start, line.cells.back().text_end) << c.before;
      }
    }
    EXPECT_EQ(cursor->cell, header_cells - 1) << c.before;
  }
}

// Enter, Tab and Shift-Tab move between cells; Shift-Enter leaves the table.
TEST(TableRoutes, MoveBetweenCells) {
  struct Case {
    std::string before;
    char key;  // 'e' Enter, 't' Tab, 's' Shift-Tab, 'b' Shift-Enter
    std::string after;
  };
  const std::string table = lines({"| a   | b   |", "| --- | --- |", "| c   |     |"});
  const std::vector<Case> cases = {
      {lines({"| a‸   | b   |", "| --- | --- |", "| c   |     |"}), 'e',
       lines({"| a   | b‸   |", "| --- | --- |", "| c   |     |"})},
      {lines({"| a   | b‸   |", "| --- | --- |", "| c   |     |"}), 't',
       lines({"| a   | b   |", "| --- | --- |", "| c‸   |     |"})},
      {lines({"| a   | b   |", "| --- | --- |", "| c‸   |     |"}), 't',
       lines({"| a   | b   |", "| --- | --- |", "| c   | ‸    |"})},
      {lines({"| a   | b   |", "| --- | --- |", "| c‸   |     |"}), 's',
       lines({"| a   | b‸   |", "| --- | --- |", "| c   |     |"})},
      {lines({"| a‸   | b   |", "| --- | --- |", "| c   |     |"}), 's',
       lines({"| a‸   | b   |", "| --- | --- |", "| c   |     |"})},
      {lines({"| a   | b   |", "| --- | --- |", "| c   |   ‸  |"}), 't',
       lines({"| a   | b   |", "| --- | --- |", "| c   |     |", "| ‸    |     |"})},
      {lines({"| a   | b‸   |", "| --- | --- |"}), 't', lines({"| a   | b   |", "| --- | --- |", "| ‸    |     |"})},
      {lines({"| a‸   | b   |", "| --- | --- |", "| c   |     |"}), 'b', table + "\n\n‸"},
  };
  for (const Case& c : cases) {
    Fixture f(c.before);
    const std::string original = f.doc.text();
    switch (c.key) {
      case 'e': f.doc.enter(); break;
      case 't': f.doc.indent(false); break;
      case 's': f.doc.indent(true); break;
      default: f.doc.line_break(); break;
    }
    EXPECT_EQ(shown(f.doc), c.after) << c.key << " " << c.before;
    if (f.doc.text() == original) {
      // Moving between cells edits nothing: no undo step, no new revision.
      EXPECT_TRUE(f.doc.history().undo_steps().empty()) << c.key << " " << c.before;
      EXPECT_EQ(f.doc.revision(), 0u) << c.key << " " << c.before;
    }
  }
}

// An outside change carries the selection: a position inside a replaced range goes to its start, one at
// the end of a replaced range or at an insertion point goes after the new text, one before every edit
// stays. Undo restores the text and the selection from before.
TEST(ApplyExternal, MapsTheSelection) {
  struct Case {
    std::string before;
    std::vector<Edit> edits;
    std::string after;
  };
  const std::vector<Case> cases = {
      {"hello wo‸rld", {{6, 11, "there"}}, "hello ‸there"},
      {"hello ‸world", {{6, 11, "there"}}, "hello ‸there"},
      {"hello world‸", {{6, 11, "there"}}, "hello there‸"},
      {"hello wo‸rld", {{0, 0, "oh, "}}, "oh, hello wo‸rld"},
      {"hello wo‸rld", {{8, 8, "__"}}, "hello wo__‸rld"},
      {"he‸llo world", {{6, 11, "there"}}, "he‸llo there"},
      {"h◊ello wo‸rld", {{0, 1, "J"}, {3, 5, ""}, {7, 7, "-"}}, "J◊el w-o‸rld"},
      {"héllo ‸wörld", {{0, 3, "he"}}, "hello ‸wörld"},
      // A line feed turned into "\r\n" at the caret: the caret stays before the whole line break, where
      // typing does not split it.
      {"a‸\nb", {{1, 1, "\r"}}, "a‸\r\nb"},
      {"a◊\nb‸\nc", {{1, 1, "\r"}, {3, 3, "\r"}}, "a◊\r\nb‸\r\nc"},
  };
  for (const Case& c : cases) {
    Fixture f(c.before);
    f.doc.apply_external(c.edits);
    EXPECT_EQ(shown(f.doc), c.after) << c.before;
    ASSERT_EQ(f.doc.history().undo_steps().size(), 1u);
    EXPECT_EQ(f.doc.history().undo_steps().back().kind, EditKind::External);
    EXPECT_EQ(f.doc.history().undo_steps().back().after, (Selection{f.doc.anchor(), f.doc.head()}));
    f.doc.undo();
    EXPECT_EQ(shown(f.doc), c.before);
    f.doc.redo();
    EXPECT_EQ(shown(f.doc), c.after);
  }
  Fixture none("ab‸c");
  none.doc.apply_external({});
  EXPECT_TRUE(none.doc.history().undo_steps().empty());
  EXPECT_EQ(none.doc.revision(), 0u);
}

// An outside change never joins the typing before it.
TEST(ApplyExternal, IsAStepOfItsOwn) {
  Fixture f("ab‸");
  f.doc.insert("c");
  f.doc.apply_external({{0, 0, "x"}});
  f.doc.insert("d");
  EXPECT_EQ(shown(f.doc), "xabcd‸");
  EXPECT_EQ(f.doc.history().undo_steps().size(), 3u);
}

}  // namespace
}  // namespace pennet_editor::state

namespace pennet_editor::state {
namespace {

std::string read_fixture(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Random table commands on the notes of the corpus. After every command the blocks equal a full parse,
// the selection lies on character boundaries, and the command left at most one undo step (typing with
// white space over several cells: the clearing and the typing), which undoes exactly what it did. Undoing
// everything gives back the note.
TEST(TableEditProperty, RandomCommandsOnTheCorpus) {
  const std::vector<std::string> typed = {"x", "yz", " ", "|", "a b", "\n", "\r\n", "é", "中文", ""};
  const std::vector<std::string> outside = {"", "q", "| r |", "\n", "\n\n| s | t |\n|---|---|\n| u | v |\n"};
  int tables_seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(PENNET_FIXTURES) + "/corpus")) {
    if (entry.path().extension() != ".md") continue;
    const std::string original = read_fixture(entry.path().string());
    for (unsigned seed = 1; seed <= 4; ++seed) {
      std::mt19937 rng(seed);
      const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
      base::FakeClock clock;
      Document doc(original, clock);
      for (int n = 0; n < 60; ++n) {
        std::vector<std::size_t> tables;
        for (std::size_t b = 0; b < doc.blocks().size(); ++b) {
          if (doc.blocks()[b].kind == pennet_doc::BlockKind::Table) tables.push_back(b);
        }
        if (!tables.empty() && pick(5) != 0) {
          const auto& block = doc.blocks()[tables[pick(tables.size())]];
          const auto place = [&] {
            const Offset p = block.content_start + pick(block.end - block.content_start + 1);
            return base::utf8::floor_boundary(doc.text(), p);
          };
          const Offset head = place();
          doc.select({pick(4) == 0 ? place() : head, head});
        }
        const std::string before = doc.text();
        const std::size_t steps = doc.history().undo_steps().size();
        const bool multi_cell = doc.anchor() != doc.head();
        std::string what;
        bool two_steps_allowed = false;
        switch (pick(9)) {
          case 0:
          case 1: {
            const std::string& t = typed[pick(typed.size())];
            what = "type '" + t + "'";
            two_steps_allowed = multi_cell && t.find_first_of(" \r\n") != std::string::npos;
            doc.insert(t);
            break;
          }
          case 2:
          case 3: {
            const Direction direction = pick(2) == 0 ? Direction::Forward : Direction::Backward;
            const Unit unit = pick(2) == 0 ? Unit::Word : Unit::Grapheme;
            what = direction == Direction::Forward ? "delete" : "backspace";
            if (!doc.delete_in_table(unit, direction)) continue;
            break;
          }
          case 4:
            what = "add row";
            doc.add_table_row();
            break;
          case 5:
            what = "add column";
            doc.add_table_column();
            break;
          case 6:
            what = "enter";
            if (!doc.table_cursor()) continue;
            doc.enter();
            break;
          case 7:
            what = "tab";
            if (!doc.table_cursor()) continue;
            doc.indent(pick(2) == 0);
            break;
          default: {
            std::vector<Offset> cuts;
            for (std::size_t i = 0, k = 2 * (1 + pick(2)); i < k; ++i) {
              cuts.push_back(base::utf8::floor_boundary(doc.text(), pick(doc.text().size() + 1)));
            }
            std::sort(cuts.begin(), cuts.end());
            std::vector<Edit> edits;
            for (std::size_t i = 0; i < cuts.size(); i += 2) {
              edits.push_back(Edit{cuts[i], cuts[i + 1], outside[pick(outside.size())]});
            }
            what = "outside change";
            doc.apply_external(edits);
          }
        }
        SCOPED_TRACE(entry.path().filename().string() + " seed " + std::to_string(seed) + " step " + std::to_string(n) +
                     ": " + what);
        ASSERT_EQ(doc.blocks(), pennet_doc::block::parse_blocks(doc.text(), true).blocks);
        ASSERT_LE(doc.head(), doc.text().size());
        ASSERT_LE(doc.anchor(), doc.text().size());
        ASSERT_TRUE(base::utf8::is_boundary(doc.text(), doc.head()));
        ASSERT_TRUE(base::utf8::is_boundary(doc.text(), doc.anchor()));
        const std::size_t added = doc.history().undo_steps().size() - steps;
        ASSERT_LE(added, two_steps_allowed ? 2u : 1u);
        if (added > 0) {
          // Undo and redo of the command's steps.
          const std::string after = doc.text();
          for (std::size_t i = 0; i < added; ++i) doc.undo();
          ASSERT_EQ(doc.text(), before);
          for (std::size_t i = 0; i < added; ++i) doc.redo();
          ASSERT_EQ(doc.text(), after);
        } else {
          ASSERT_EQ(doc.text(), before);
        }
        tables_seen += doc.table_cursor() ? 1 : 0;
        clock.advance(2 * base::kSecond);  // the next command starts a step of its own
      }
      while (!doc.history().undo_steps().empty()) doc.undo();
      EXPECT_EQ(doc.text(), original) << entry.path();
      EXPECT_EQ(doc.blocks(), pennet_doc::block::parse_blocks(doc.text(), true).blocks);
    }
  }
  EXPECT_GT(tables_seen, 100);
}

}  // namespace
}  // namespace pennet_editor::state
