/*
 * Checks CSV reading through read_csv for whole texts and through CsvReader where the order of
 * records and errors matters.
 */
#include "pennet_sheets/csv.h"

#include <gtest/gtest.h>

namespace pennet_sheets {
namespace {

using Records = std::vector<std::vector<std::string>>;

TEST(Csv, ReadsQuotedRaggedTrimmedRecords) {
  struct Case {
    std::string text;
    Records records;
  };
  // Covers rows of unequal length, both kinds of line end, separators and line feeds within
  // quotes, and spaces around and inside quotes.
  const std::vector<Case> cases = {
      {"", {}},
      {"a,b\n1,2,3\nx\n", {{"a", "b"}, {"1", "2", "3"}, {"x"}}},
      {"  a , b \r\nc\r\n", {{"a", "b"}, {"c"}}},
      {"\"a,b\",\"say \"\"hi\"\"\"\n", {{"a,b", "say \"hi\""}}},
      {"\"two\nlines\",x", {{"two\nlines", "x"}}},
      {"a\n\n\nb", {{"a"}, {"b"}}},
      {"a,,\n", {{"a", "", ""}}},
      {" \" q \" ,1", {{"q", "1"}}},
  };
  for (const Case& c : cases) {
    auto got = read_csv(c.text);
    ASSERT_TRUE(got) << c.text;
    EXPECT_EQ(*got, c.records) << c.text;
  }
}

// An unclosed quote ends the reading with an error; records before it were given out.
TEST(Csv, UnclosedQuoteIsAnError) {
  CsvReader reader("a,b\nc,\"open\nd\n");
  auto first = reader.read_csv_record();
  // Both levels are tested: the call succeeded, and it gave a record rather than the end.
  ASSERT_TRUE(first && *first);
  EXPECT_EQ(**first, (std::vector<std::string>{"a", "b"}));
  auto second = reader.read_csv_record();
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().message(), "a quoted field that starts on line 2 is never closed");
  EXPECT_FALSE(read_csv("\"x"));
}

}  // namespace
}  // namespace pennet_sheets
