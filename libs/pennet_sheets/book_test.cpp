/*
 * Checks the free functions that Book::build is made of, without a workbook or files: sheet ids,
 * cell addresses, CSV references in formulas and the mapping of field text to engine input. Each
 * test runs a table of cases and prints the failing input.
 */
#include "pennet_sheets/book.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace pennet_sheets {
namespace {

// The accepted ids include near misses: "r" has no "c", "ABCD1" has four letters, "Q1x" ends in a
// letter. The lengths 31 and 32 sit on either side of the limit.
TEST(SheetId, RejectsWhatCouldNotNameASheet) {
  struct Case {
    std::string id;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"Sales", true},
      {"r", true},
      {"row", true},
      {"ABCD1", true},
      {"total_2024", true},
      {"rca", true},
      {"Q1x", true},
      {"a", true},
      {std::string(31, 'a'), true},
      {std::string(32, 'a'), false},
      {"", false},
      {"true", false},
      {"FALSE", false},
      {"A1", false},
      {"xfd10", false},
      {"ab12", false},
      {"XFD1048576", false},
      {"rc", false},
      {"R1C1", false},
      {"r1c", false},
      {"R10C2", false},
      {"rc1c2", false},
      {"1a", false},
      {"_a", false},
      {"a-b", false},
      {"a b", false},
      {"\xC3\xA9t\xC3\xA9", false},
  };
  for (const Case& c : cases) EXPECT_EQ(valid_id(c.id), c.valid) << c.id;
}

TEST(SheetAddress, ParsesA1AndPrintsItBack) {
  using P = std::optional<std::pair<uint64_t, uint64_t>>;
  struct Case {
    std::string text;
    P at;
  };
  // "ZZZ1" is the last column three letters can name: 26 * 676 + 26 * 26 + 26 = 18278, less one
  // for counting from 0. The two long rows are the largest 64-bit value and the one after it.
  const std::vector<Case> cases = {
      {"A1", P({0, 0})},
      {"a1", P({0, 0})},
      {"$B$3", P({2, 1})},
      {"AA10", P({9, 26})},
      {"AAA1", P({0, 702})},
      {"ZZZ1", P({0, 18277})},
      {"A18446744073709551615", P({18446744073709551614u, 0})},
      {"A18446744073709551616", std::nullopt},
      {"A0", std::nullopt},
      {"1A", std::nullopt},
      {"ABCD1", std::nullopt},
      {"A", std::nullopt},
      {"A1B", std::nullopt},
      {"A-1", std::nullopt},
      {"", std::nullopt},
      {"_1", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_address(c.text), c.at) << c.text;
    // Only upper-case input without "$" can be compared with the printed form, since address()
    // writes capitals and no "$".
    if (c.at && c.text.find('$') == std::string::npos && c.text[0] >= 'A' && c.text[0] <= 'Z') {
      EXPECT_EQ(address(c.at->first, c.at->second), c.text);
    }
  }
  // These are the last columns with one and two letters, where a wrong carry would show first.
  EXPECT_EQ(address(0, 25), "Z1");
  EXPECT_EQ(address(0, 701), "ZZ1");
}

// A "[" starts a reference only outside string literals and when its "]" is followed by "!".
TEST(SheetFormula, CollectsAndRewritesCsvReferences) {
  struct Case {
    std::string formula;  // after the "="
    std::vector<std::string> names;
    std::string rewritten;
  };
  // "Data.csv" is left out on purpose of the comparison: it differs from "data.csv" by case alone
  // and must come out as "_missing".
  const std::vector<std::pair<std::string, std::string>> files = {{"data.csv", "_file1"}, {"b.csv", "_file2"}};
  const std::vector<Case> cases = {
      {"SUM([data.csv]!A1:A3)", {"data.csv"}, "SUM(_file1!A1:A3)"},
      {"[Data.csv]!A1+[data.csv]!B1", {"Data.csv", "data.csv"}, "_missing!A1+_file1!B1"},
      {"\"[data.csv]!A1\"&[b.csv]!A1", {"b.csv"}, "\"[data.csv]!A1\"&_file2!A1"},
      {"[x]A1", {}, "[x]A1"},
      {"[]!A1", {""}, "_missing!A1"},
      {"[a[b]!A1", {"a[b"}, "_missing!A1"},
      {"[x", {}, "[x"},
      {"Sales!B2*2", {}, "Sales!B2*2"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(csv_references(c.formula), c.names) << c.formula;
    EXPECT_EQ(rewrite_formula(c.formula, files), c.rewritten) << c.formula;
  }
}

TEST(SheetInput, MapsFieldTextToEngineInput) {
  struct Case {
    std::string text;
    bool from_block;
    std::string input;
  };
  // The same text can differ by origin: "'=x" is unchanged from a block but gains an apostrophe
  // from a CSV file. Signed texts stay bare only when they read as a number to the last character,
  // so "-1." stays and "-1e" is quoted.
  const std::vector<Case> cases = {
      {"=", true, "="},        {"=[data.csv]!A1", true, "=_file1!A1"},
      {"=x", false, "'=x"},    {"'=x", true, "'=x"},
      {"'=x", false, "''=x"},  {"'abc", true, "''abc"},
      {"-5", true, "-5"},      {"+1e3", true, "+1e3"},
      {"-inf", true, "-inf"},  {"+NaN", false, "+NaN"},
      {"-.5", true, "-.5"},    {"-1.", true, "-1."},
      {"-abc", true, "'-abc"}, {"+", true, "'+"},
      {"-.", true, "'-."},     {"-1e", true, "'-1e"},
      {"- 1", true, "'- 1"},   {"12", true, "12"},
      {"TRUE", true, "TRUE"},
  };
  const std::vector<std::pair<std::string, std::string>> files = {{"data.csv", "_file1"}};
  for (const Case& c : cases) EXPECT_EQ(engine_input(c.text, c.from_block, files), c.input) << c.text;
}

}  // namespace
}  // namespace pennet_sheets
