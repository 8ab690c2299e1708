/*
 * Pins the slash-command table, its search and its expansion to literal results, so changing a
 * row's keywords, order or template can require new expectations here. One helper turns matched
 * rows into titles for comparison, the other fetches a row by its title. Sheet ids are checked
 * twice, straight from the note and again in the expanded text. The tests share no mutable state.
 */
#include "pennet_doc/slash.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace pennet_doc {
namespace {

std::vector<std::string> titles(const std::vector<const Command*>& cs) {
  std::vector<std::string> out;
  for (const Command* c : cs) out.emplace_back(c->title);
  return out;
}

const Command& command(std::string_view title) {
  for (const Command& c : slash::commands()) {
    if (c.title == title) return c;
  }
  ADD_FAILURE() << "no command " << title;
  // The failure above does not stop the test, so a valid row must still be returned; this needs a
  // table that is not empty.
  return slash::commands()[0];
}

// Every template holds exactly one caret mark; only "Sheet" holds "{id}".
TEST(Slash, TableHasEighteenRowsWithOneCaretEach) {
  ASSERT_EQ(slash::commands().size(), 18u);
  for (const Command& c : slash::commands()) {
    const std::string_view t = c.template_text;
    const size_t first = t.find(slash::kCaretMark);
    // Must stop the test here: with npos, first + 1 would wrap to 0 in the next search.
    ASSERT_NE(first, std::string_view::npos) << c.title;
    EXPECT_EQ(t.find(slash::kCaretMark, first + 1), std::string_view::npos) << c.title;
    EXPECT_EQ(t.find("{id}") != std::string_view::npos, c.title == "Sheet") << c.title;
  }
}

// Title first, then description, then keywords as stored; the query is lower-cased; results in table order.
TEST(Slash, MatchingFiltersInTableOrder) {
  struct Case {
    std::string query;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"list", {"Task", "Bullet list", "Numbered list"}},
      {"grid", {"Sheet", "Table"}},
      {"CHECK", {"Task"}},
      {"hr", {"Divider"}},
      {"tab", {"Table"}},
      {"fi", {"Image", "Video"}},
      {"x", {"Task", "Mermaid diagram", "Math", "Text"}},
      {"zzz", {}},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(titles(slash::matching(c.query)), testing::ElementsAreArray(c.expected)) << c.query;
  }
  // An empty string is found in every title, so a bare "/" offers the whole table.
  EXPECT_EQ(slash::matching("").size(), 18u);
}

TEST(Slash, ExpandPlacesTheCaretAndDropsTheMark) {
  struct Case {
    std::string title;
    std::string text;
    uint64_t caret;
  };
  // Carets are byte offsets after the id is filled in: for "Sheet", 19 bytes of fence line plus 14
  // of header row give 33.
  const std::vector<Case> cases = {
      {"Heading 1", "# ", 2},
      {"Divider", "---\n\n", 5},
      {"Image", "![]()", 2},
      {"Sheet", "```sheet id=sheet1\nItem,Qty,Cost\n,,\nTotal,,=SUM(C2:C2)\n```\n", 33},
      {"Table", "|     |     |     |\n| --- | --- | --- |\n|     |     |     |\n|     |     |     |\n", 2},
      {"Code", "```\n\n```\n", 3},
      {"Text", "", 0},
  };
  for (const Case& c : cases) {
    // This note holds no "id=", which is why "Sheet" gets sheet1.
    EXPECT_EQ(command(c.title).expand("# Note\n"), std::make_pair(c.text, c.caret)) << c.title;
  }
}

// A candidate is taken when the text after some "id=" begins with it and goes on with no letter or digit.
TEST(Slash, SheetIdSkipsIdsInUse) {
  struct Case {
    std::string note;
    std::string id;
  };
  const std::vector<Case> cases = {
      {"", "sheet1"},           {"```sheet id=sheet1\n```\n```sheet id=sheet2\n```\n", "sheet3"},
      {"id=sheet10", "sheet1"}, {"id=sheet1_x", "sheet2"},
      {"id=Sheet1", "sheet1"},  {"grid=sheet1", "sheet2"},
      {"id= sheet1", "sheet1"}, {"id=sheet1id=sheet2", "sheet3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(slash::free_sheet_id(c.note), c.id) << c.note;
    const auto [text, caret] = command("Sheet").expand(c.note);
    // 12 is the byte length of "```sheet id=".
    EXPECT_EQ(text.substr(0, 12 + c.id.size()), "```sheet id=" + c.id) << c.note;
  }
}

}  // namespace
}  // namespace pennet_doc
