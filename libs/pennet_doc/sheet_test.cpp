/*
 * Checks the pure text side of sheets: how a body splits into records and fields, which offsets
 * those carry, and how a value is written as one field. The body strings are given directly, so no
 * note is parsed. The encode cases feed their output back through rows, which ties writer and
 * reader together.
 */
#include "pennet_doc/sheet.h"

#include <gtest/gtest.h>

namespace pennet_doc {
namespace {

// Drops the offsets so that cases compare text alone; a blank line stays visible as an empty inner
// vector.
std::vector<std::vector<std::string>> texts(const std::vector<Row>& rows) {
  std::vector<std::vector<std::string>> out;
  for (const Row& r : rows) {
    out.emplace_back();
    for (const Field& f : r.fields) out.back().push_back(f.text);
  }
  return out;
}

TEST(SheetRows, ReadsRecordsAndFields) {
  struct Case {
    std::string body;
    std::vector<std::vector<std::string>> rows;
  };
  // A plain field with an open quote runs on over the line feed, while a formula with an open
  // bracket or quote ends at it. A line holding only an empty quoted field reads as having no
  // fields.
  const std::vector<Case> cases = {
      {"", {}},
      {"a,b\n", {{"a", "b"}}},
      {"a,b\n\n", {{"a", "b"}, {}}},
      {"a,", {{"a", ""}}},
      {"  x  ,y", {{"x", "y"}}},
      {"\"a\"\"b\"", {{"a\"b"}}},
      {"\"a\" b,c", {{"a b", "c"}}},
      {"\"a,\nb", {{"a,\nb"}}},
      {"\"\"\nx", {{}, {"x"}}},
      {"=SUM(A1,B1),2", {{"=SUM(A1,B1)", "2"}}},
      {"=IF(A1='x,y',1,2)", {{"=IF(A1='x,y',1,2)"}}},
      {"=IF(A1=\"x,y\",1,2),3", {{"=IF(A1=\"x,y\",1,2)", "3"}}},
      {"=SUM(A1,B1\nc,d", {{"=SUM(A1,B1"}, {"c", "d"}}},
      {"=\"a\nb", {{"=\"a"}, {"b"}}},
      {"=x),y", {{"=x)", "y"}}},
      {"a,b\r\nc\r\n", {{"a", "b"}, {"c"}}},
      {"a,\r\n", {{"a", ""}}},
  };
  for (const Case& c : cases) EXPECT_EQ(texts(sheet::rows(c.body)), c.rows) << c.body;
}

// Field ranges skip leading blanks and stop before trailing blanks; a record ends before its CR.
TEST(SheetRows, RangesExcludeBlanksAndLineBreaks) {
  const std::vector<Row> rows = sheet::rows("  x  ,y\r\n\"q\" ,\n");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (Row{{{"x", 2, 3}, {"y", 6, 7}}, 7}));
  // The quoted range 9 to 12 includes both quotes, and the empty last field sits at 14, just past
  // the comma at 13.
  EXPECT_EQ(rows[1], (Row{{{"q", 9, 12}, {"", 14, 14}}, 14}));
}

TEST(SheetEncode, QuotesOnlyWhatWouldNotReadBack) {
  struct Case {
    std::string value;
    std::string written;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"abc", "abc"},
      {"=SUM(A1,B1)", "=SUM(A1,B1)"},
      {"a,b", "\"a,b\""},
      {" a", "\" a\""},
      {"a ", "\"a \""},
      {"\ta", "\"\ta\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"=SUM(A1", "\"=SUM(A1\""},
      {"=A1 ", "\"=A1 \""},
      {"=A1\n", "\"=A1\n\""},
      {"a\rb", "\"a\rb\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sheet::encode(c.value), c.written) << c.value;
    // Whatever is written reads back as the one value given.
    if (!c.value.empty()) {
      // The added field shows that the written text ends where it should: an unquoted "=SUM(A1"
      // would take the comma in and leave one field.
      const std::vector<Row> back = sheet::rows(c.written + ",x");
      ASSERT_EQ(back.size(), 1u) << c.value;
      ASSERT_EQ(back[0].fields.size(), 2u) << c.value;
      EXPECT_EQ(back[0].fields[0].text, c.value);
    }
  }
}

}  // namespace
}  // namespace pennet_doc
