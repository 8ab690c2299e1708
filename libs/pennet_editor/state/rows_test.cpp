#include <gtest/gtest.h>

#include <random>

#include "pennet_editor/state.h"
#include "pennet_editor/state/marked_text.h"

namespace pennet_editor::state {
namespace {

TEST(BlankRows, InteriorLinesOfRunsBetweenBlocks) {
  const struct {
    std::string text;
    std::vector<Blank> blanks;
  } cases[] = {
      {"a\n\n\n\nb", {{2, 4, 3, 1}}},  // three empty lines: one row over all three
      {"a\n\n\nb", {}},                // two empty lines: none
      {"a\n\n\n", {{2, 4, 3, 1}}},     // after the last block, the empty last line counts
      {"a\n\n\n\n\nb", {{2, 3, 3, 1}, {4, 5, 4, 1}}},
      {"\n\n\n\na", {{0, 1, 1, 0}, {2, 3, 2, 0}}},  // before the first block
      {"", {}},
      {"\n\n", {{0, 2, 1, 0}}},                            // no blocks: one gap over the whole text
      {"a\r\n\r\n\r\n\r\nb", {{3, 7, 5, 1}}},              // the row ends before a carriage return
      {"a\n \n\t\n \n\nb", {{2, 5, 4, 1}, {6, 8, 6, 1}}},  // blanks and tabs are blank
      // A line that belongs to no block (a link reference definition) splits the run.
      {"a\n\n\n\n[x]: /u\n\n\n\nb", {{2, 4, 3, 1}, {13, 15, 14, 1}}},
  };
  for (const auto& c : cases) {
    const auto blocks = pennet_doc::block::parse_blocks(c.text, true).blocks;
    EXPECT_EQ(blank_rows(c.text, blocks), c.blanks) << c.text;
  }
}

TEST(BlankRows, LineIsBlank) {
  const std::string text = "a\n \t\n\xE2\x80\x83\nb\n";  // an em space is blank
  EXPECT_FALSE(line_is_blank(text, 0));
  EXPECT_TRUE(line_is_blank(text, 2));
  EXPECT_TRUE(line_is_blank(text, 5));
  EXPECT_FALSE(line_is_blank(text, 9));
  EXPECT_TRUE(line_is_blank(text, 11));  // after the final line feed
}

TEST(Rows, InBlank) {
  const std::vector<Blank> blanks = {{2, 4, 3, 1}, {10, 10, 10, 2}};
  const std::pair<Offset, InBlank> cases[] = {
      {0, {false, 0}}, {2, {true, 0}}, {4, {true, 0}}, {5, {false, 0}}, {10, {true, 1}}, {11, {false, 1}},
  };
  for (const auto& [p, expected] : cases) EXPECT_EQ(in_blank(blanks, p), expected) << p;
}

TEST(Rows, BlocksAndBlankRowsInOrder) {
  Document doc("a\n\n\n\nb");
  ASSERT_FALSE(doc.has_caret_row());
  EXPECT_EQ(doc.row(0), DocRow::of_block(0));
  EXPECT_EQ(doc.row(1), DocRow::blank({2, 4, 3, 1}));
  EXPECT_EQ(doc.row(2), DocRow::of_block(1));
  EXPECT_EQ(doc.row_of(3), 1u);
  EXPECT_EQ(doc.row_of(5), 2u);
  EXPECT_EQ(doc.rows_before(5), 2u);
}

TEST(Rows, CaretRowOnAnUncoveredLine) {
  Document doc = testing::marked("a\n\n‸");
  ASSERT_TRUE(doc.has_caret_row());
  EXPECT_EQ(doc.row(0), DocRow::of_block(0));
  EXPECT_EQ(doc.row(1), DocRow::caret_row(3));
  EXPECT_EQ(doc.row_of(0), 0u);
  EXPECT_EQ(doc.row_of(2), 1u);
  EXPECT_EQ(doc.row_of(3), 1u);
}

// The rows as the linear definition lists them.
std::vector<DocRow> linear_rows(const Document& doc) {
  std::vector<DocRow> rows;
  std::size_t k = 0;
  for (std::uint64_t b = 0; b <= doc.blocks().size(); ++b) {
    for (; k < doc.blanks().size() && doc.blanks()[k].next_block == b; ++k)
      rows.push_back(DocRow::blank(doc.blanks()[k]));
    if (b < doc.blocks().size()) rows.push_back(DocRow::of_block(b));
  }
  const bool in_block = std::any_of(doc.blocks().begin(), doc.blocks().end(), [&](const auto& b) {
    return b.content_start <= doc.head() && doc.head() <= b.end;
  });
  const bool in_row = std::any_of(doc.blanks().begin(), doc.blanks().end(),
                                  [&](const Blank& x) { return x.start <= doc.head() && doc.head() <= x.end; });
  if (!in_block && !in_row) {
    std::uint64_t f = 0;
    for (const auto& b : doc.blocks()) f += b.end < doc.head();
    for (const auto& x : doc.blanks()) f += x.end < doc.head();
    rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(f), DocRow::caret_row(doc.head()));
  }
  return rows;
}

// The first row that shows p, else the caret row, else the rows ending before p.
std::uint64_t linear_row_of(const Document& doc, const std::vector<DocRow>& rows, Offset p) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const DocRow& r = rows[i];
    if (r.tag == DocRow::Tag::Block && doc.blocks()[r.block].content_start <= p && p <= doc.blocks()[r.block].end)
      return i;
    if (r.tag == DocRow::Tag::Blank && r.start <= p && p <= r.end) return i;
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].tag == DocRow::Tag::Caret) return i;
  }
  std::uint64_t n = 0;
  for (const auto& r : rows) n += (r.tag == DocRow::Tag::Block ? doc.blocks()[r.block].end : r.end) < p;
  return n;
}

// Row queries are binary searches; they must answer as the linear definitions do, caret row or not.
TEST(Rows, MatchTheLinearDefinition) {
  std::mt19937 rng(7);
  const char* pieces[] = {"para", "# head", "- item", "> quote", "", "", "", " ", "\r", "```\ncode\n```", "1. x"};
  for (int round = 0; round < 200; ++round) {
    std::string text;
    const int lines = static_cast<int>(rng() % 30);
    for (int i = 0; i < lines; ++i) {
      text += pieces[rng() % std::size(pieces)];
      text += '\n';
    }
    if (rng() % 2) text += "end";
    Document doc(text);
    doc.place_caret(rng() % (text.size() + 1));
    const auto rows = linear_rows(doc);
    for (std::uint64_t i = 0; i < rows.size(); ++i) ASSERT_EQ(doc.row(i), rows[i]) << text << " row " << i;
    for (Offset p = 0; p <= text.size(); ++p)
      ASSERT_EQ(doc.row_of(p), linear_row_of(doc, rows, p)) << text << " at " << p;
  }
}

}  // namespace
}  // namespace pennet_editor::state
