// Sheet blocks found in parsed notes, and cell edits applied back to the note text.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "pennet_doc/block.h"
#include "pennet_doc/sheet.h"
#include "pennet_doc/slash.h"

namespace pennet_doc {
namespace {

std::vector<SheetBlock> sheets_of(std::string_view note) {
  std::vector<SheetBlock> out;
  for (const Block& b : block::parse_blocks(note, true).blocks) {
    if (auto sb = sheet::sheet_block(note, b)) out.push_back(std::move(*sb));
  }
  return out;
}

using Attrs = std::vector<std::pair<std::string, std::string>>;

TEST(SheetBlock, InfoStringDecides) {
  struct Case {
    std::string fence;
    bool sheet;
    std::optional<std::string> id;
    Attrs attrs;
  };
  const std::vector<Case> cases = {
      {"```sheet", true, std::nullopt, {}},
      {"```Sheet", false, std::nullopt, {}},
      {"```sheet,x", false, std::nullopt, {}},
      {"```sheets", false, std::nullopt, {}},
      {"~~~sheet", true, std::nullopt, {}},
      {"```sheet   id=a", true, "a", {{"id", "a"}}},
      {"```sheet id=a id=b", true, "a", {{"id", "a"}, {"id", "b"}}},
      {"```sheet id=", true, "", {{"id", ""}}},
      {"```sheet x=1=2", true, std::nullopt, {{"x", "1=2"}}},
      {"```sheet =v", true, std::nullopt, {{"", "v"}}},
      {"```sheet note", true, std::nullopt, {}},
      {"```sheet\u3000id=w", true, "w", {{"id", "w"}}},
      {"```python", false, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    const std::string close = c.fence.substr(0, 3);
    const std::vector<SheetBlock> found = sheets_of(c.fence + "\na,b\n" + close + "\n");
    ASSERT_EQ(found.size(), c.sheet ? 1u : 0u) << c.fence;
    if (!c.sheet) continue;
    EXPECT_EQ(found[0].id, c.id) << c.fence;
    EXPECT_EQ(found[0].attrs, c.attrs) << c.fence;
    EXPECT_EQ(found[0].body, "a,b\n") << c.fence;
  }
  // Indented code is never a sheet block, whatever its first line says.
  EXPECT_TRUE(sheets_of("    ```sheet\n    a,b\n    ```\n").empty());
  EXPECT_TRUE(sheets_of("para\n\n    sheet\n").empty());
  // A fence four columns in from its line's start (fenced inside the list item) reads, on its own, as
  // indented code.
  EXPECT_TRUE(sheets_of("- x\n\n    ```sheet\n    a\n    ```\n").empty());
  EXPECT_EQ(sheets_of("- x\n\n   ```sheet\n   a\n   ```\n").size(), 1u);
}

// The body loses container prefixes and CRs; the prefix is what stands before the body's last line.
TEST(SheetBlock, BodyPrefixAndEnd) {
  struct Case {
    std::string note;
    std::string body;
    std::string prefix;
    uint64_t end;
    bool needs_newline;
  };
  const std::vector<Case> cases = {
      {"```sheet\na,b\n```\n", "a,b\n", "", 13, false},
      {"> ```sheet\n> a\n> b\n> ```\n", "a\nb\n", "> ", 19, false},
      {"```sheet\r\na,b\r\nc\r\n```\r\n", "a,b\nc\n", "", 18, false},
      {"- x\n\n  ```sheet\n  a\n  ```\n", "a\n", "  ", 20, false},
      {"```sheet\n```\n", "", "", 9, false},
      {"- ```sheet\n  ```\n", "", "- ", 11, false},
      {"```sheet\na", "a", "", 10, false},
      {"```sheet\n", "", "", 8, true},
      {"```sheet", "", "", 8, true},
  };
  for (const Case& c : cases) {
    const std::vector<SheetBlock> found = sheets_of(c.note);
    ASSERT_EQ(found.size(), 1u) << c.note;
    const SheetBlock& sb = found[0];
    EXPECT_EQ(sb.body, c.body) << c.note;
    EXPECT_EQ(sb.prefix, c.prefix) << c.note;
    EXPECT_EQ(sb.end, c.end) << c.note;
    EXPECT_EQ(sb.needs_newline, c.needs_newline) << c.note;
    // Every piece of the body stands verbatim in the note where the map says.
    for (size_t i = 0; i < sb.line_map.size(); ++i) {
      const uint64_t from = sb.line_map[i].first;
      const uint64_t to = i + 1 < sb.line_map.size() ? sb.line_map[i + 1].first : sb.body.size();
      EXPECT_EQ(c.note.substr(sb.line_map[i].second, to - from), sb.body.substr(from, to - from)) << c.note;
    }
  }
}

std::string edited(std::string note, const CellEdit& e) { return note.replace(e.start, e.end - e.start, e.text); }

TEST(SheetBlock, SetCellEditsTheNote) {
  struct Case {
    std::string note;
    uint64_t row, column;
    std::string value;
    std::optional<std::string> after;  // none: nothing to change
  };
  const std::vector<Case> cases = {
      {"```sheet\na,b\n```\n", 0, 1, "x", "```sheet\na,x\n```\n"},
      {"```sheet\na,  b  \n```\n", 0, 1, "x y", "```sheet\na,  x y  \n```\n"},
      {"```sheet\na,b\n```\n", 0, 1, "b", std::nullopt},
      {"```sheet\n\"a,b\"\n```\n", 0, 0, "a,b", std::nullopt},
      {"```sheet\na,b\n```\n", 0, 0, "=SUM(A1,B1)", "```sheet\n=SUM(A1,B1),b\n```\n"},
      {"```sheet\na,b\n```\n", 0, 0, "x,y", "```sheet\n\"x,y\",b\n```\n"},
      {"```sheet\na,b\n```\n", 0, 3, "v", "```sheet\na,b,,v\n```\n"},
      {"```sheet\na\n\nb\n```\n", 1, 2, "v", "```sheet\na\n,,v\nb\n```\n"},
      {"```sheet\na,b\n```\n", 0, 0, "", "```sheet\n,b\n```\n"},
      {"```sheet\na,b\n```\n", 0, 5, "", std::nullopt},
      {"```sheet\na,b\n```\n", 4, 0, "", std::nullopt},
      {"```sheet\na\n```\n", 1, 0, "v", "```sheet\na\nv\n```\n"},
      {"```sheet\na\n```\n", 2, 1, "v", "```sheet\na\n\n,v\n```\n"},
      {"> ```sheet\n> a\n> ```\n", 2, 1, "v", "> ```sheet\n> a\n>\n> ,v\n> ```\n"},
      {"- x\n\n  ```sheet\n  a\n  ```\n", 1, 0, "v", "- x\n\n  ```sheet\n  a\n  v\n  ```\n"},
      // An empty block whose fence stands on a list item's first line: new rows are indented to the item's
      // content, not led by a second list marker (which would start a new item outside the block).
      {"- ```sheet\n  ```\n", 0, 0, "v", "- ```sheet\n  v\n  ```\n"},
      {"1. ```sheet\n   ```\n", 1, 1, "v", "1. ```sheet\n\n   ,v\n   ```\n"},
      {"> - ```sheet\n>   ```\n", 0, 0, "v", "> - ```sheet\n>   v\n>   ```\n"},
      {"-\t```sheet\n\t```\n", 0, 0, "v", "-\t```sheet\n \tv\n\t```\n"},
      {"```sheet\r\na,b\r\n```\r\n", 0, 2, "c", "```sheet\r\na,b,c\r\n```\r\n"},
      {"```sheet\r\na,b\r\n```\r\n", 0, 1, "x", "```sheet\r\na,x\r\n```\r\n"},
      {"```sheet\r\na,b\r\n\r\n```\r\n", 1, 1, "v", "```sheet\r\na,b\r\n,v\r\n```\r\n"},
      {"```sheet\n```\n", 0, 0, "v", "```sheet\nv\n```\n"},
      {"```sheet", 0, 0, "v", "```sheet\nv\n"},
      {"```sheet\n", 0, 0, "v", "```sheet\nv\n\n"},
      {"```sheet\na", 1, 0, "v", "```sheet\na\nv\n"},
      {"```sheet\na\n```\n", 1, 0, "```", "```sheet\na\n\"```\"\n```\n"},
      {"~~~sheet\na\n~~~\n", 0, 0, "~~~~", "~~~sheet\n\"~~~~\"\n~~~\n"},
      // A quote left open runs to the body's end; replacing it keeps the line break before the fence.
      {"```sheet\nx\n\"abc\n```\n\n# After\n", 1, 0, "v", "```sheet\nx\nv\n```\n\n# After\n"},
      {"```sheet\r\n\"a\r\nb\r\n```\r\n", 0, 0, "v", "```sheet\r\nv\r\n```\r\n"},
      {"> ```sheet\n> \"abc\n> ```\n", 0, 0, "", "> ```sheet\n> \n> ```\n"},
      // Rows above a field left open can still be set.
      {"```sheet\nx\n\"abc\n```\n", 0, 1, "v", "```sheet\nx,v\n\"abc\n```\n"},
  };
  for (const Case& c : cases) {
    const std::vector<SheetBlock> found = sheets_of(c.note);
    ASSERT_EQ(found.size(), 1u) << c.note;
    auto edit = found[0].set_cell(c.row, c.column, c.value);
    ASSERT_TRUE(edit) << c.note;
    ASSERT_EQ(edit->has_value(), c.after.has_value()) << c.note << " " << c.value;
    if (!c.after) continue;
    const std::string after = edited(c.note, **edit);
    EXPECT_EQ(after, *c.after) << c.note << " " << c.value;
    // The cell now reads back as the value.
    const std::vector<SheetBlock> again = sheets_of(after);
    ASSERT_EQ(again.size(), 1u) << after;
    const std::vector<Row> rows = sheet::rows(again[0].body);
    ASSERT_GT(rows.size(), c.row) << after;
    const std::string got = c.column < rows[c.row].fields.size() ? rows[c.row].fields[c.column].text : "";
    EXPECT_EQ(got, c.value) << after;
  }
}

// A value holding a line break would leave the block's container or close the fence early; one that is
// not UTF-8 would leave a note that can no longer be read.
TEST(SheetBlock, SetCellRefusesLineBreaksAndFarRows) {
  const std::vector<SheetBlock> found = sheets_of("> ```sheet\n> a,b\n> ```\n");
  ASSERT_EQ(found.size(), 1u);
  struct Case {
    std::string value;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"x\n```", "a cell value cannot hold a line break"}, {"x\ry", "a cell value cannot hold a line break"},
      {"\n", "a cell value cannot hold a line break"},     {"\xff", "a cell value must be UTF-8 text"},
      {"caf\xC3", "a cell value must be UTF-8 text"},      {"=\xC3\xA9\xED\xA0\x80", "a cell value must be UTF-8 text"},
  };
  for (const Case& c : cases) {
    for (const uint64_t row : {uint64_t{0}, uint64_t{3}}) {
      auto edit = found[0].set_cell(row, 0, c.value);
      ASSERT_FALSE(edit) << c.value;
      EXPECT_EQ(edit.error().message(), c.message) << c.value;
    }
  }
  EXPECT_FALSE(found[0].set_cell(uint64_t{1} << 40, 0, "v"));
}

// A field left open before the cell (a quote or a bracket without its end) would take the value in, and
// an open quote would also take the closing fence: such a cell is refused and the note left alone.
TEST(SheetBlock, SetCellRefusesACellAnOpenFieldWouldSwallow) {
  struct Case {
    std::string note;
    uint64_t row, column;
  };
  const std::vector<Case> cases = {
      {"```sheet\n\"abc\n```\n\n# After\n", 0, 1}, {"```sheet\n\"abc\n```\n\n# After\n", 1, 0},
      {"```sheet\n\"abc\n```\n\n# After\n", 3, 2}, {"```sheet\nx\n\"abc\n```\n", 2, 0},
      {"```sheet\n=SUM(1,2\n```\n", 0, 1},         {"```sheet\n=IF(A1=\"x,1)\n```\n", 0, 3},
      {"> ```sheet\n> a,=(1\n> ```\n", 0, 2},
  };
  for (const Case& c : cases) {
    const std::vector<SheetBlock> found = sheets_of(c.note);
    ASSERT_EQ(found.size(), 1u) << c.note;
    auto edit = found[0].set_cell(c.row, c.column, "v");
    ASSERT_FALSE(edit) << c.note << " " << c.row << "," << c.column;
    EXPECT_EQ(edit.error().message(),
              "the value would not stay in its cell: a field before it is left open (a quote or a bracket without "
              "its end)");
  }
}

TEST(SlashQuery, OnlyAtTheEndOfAParagraphStartingWithASlash) {
  using Q = std::optional<std::pair<uint64_t, std::string>>;
  struct Case {
    std::string note;
    uint64_t caret;
    Q query;
  };
  const std::vector<Case> cases = {
      {"/hea", 4, Q({0, "hea"})},   {"/hea", 3, std::nullopt},         {"/", 1, Q({0, ""})},
      {"- /ta", 5, Q({2, "ta"})},   {"> /q", 4, Q({2, "q"})},          {"a\n\n/h\n", 5, Q({3, "h"})},
      {"/a b", 4, std::nullopt},    {"/a\u00A0b", 5, std::nullopt},    {"x /a", 4, std::nullopt},
      {"# /a", 4, std::nullopt},    {"```\n/a\n```", 6, std::nullopt}, {"a\n\n/b", 2, std::nullopt},
      {"a\n\n/b", 9, std::nullopt},
  };
  for (const Case& c : cases) {
    const Blocks blocks = block::parse_blocks(c.note, true);
    EXPECT_EQ(slash::query_at(c.note, blocks.blocks, c.caret), c.query) << c.note << " @" << c.caret;
  }
}

}  // namespace
}  // namespace pennet_doc
