// The workbook's contract: cell input, operators, formatted values, sheets, evaluation order and the
// input it refuses.
#include "calc/workbook.h"
#include "base/gcc_warnings.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace calc {
namespace {

// Puts each input in column A of a new workbook (row 1, 2, ...), evaluates, and gives what the last
// cell shows.
std::string last_shown(const std::vector<std::string>& inputs) {
  Workbook book("pennet", "en", "UTC", "en");
  for (size_t i = 0; i < inputs.size(); ++i) {
    auto ok = book.set_input(0, i + 1, 1, inputs[i]);
    EXPECT_TRUE(ok) << inputs[i];
  }
  book.evaluate();
  return book.formatted_value(0, inputs.size(), 1).value_or("<none>");
}

std::string repeated(std::string_view part, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += part;
  return out;
}

struct Case {
  std::vector<std::string> inputs;
  std::string shown;
};

void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(last_shown(c.inputs), c.shown) << c.inputs.back();
}

TEST(Input, ConstantsAreReadAsTyped) {
  // Numbers, booleans, percentages and ISO dates are values; everything else is text. ISTEXT tells
  // text from the value it looks like.
  check({
      {{"1e3"}, "1000"},
      {{"+5"}, "5"},
      {{".5"}, "0.5"},
      {{"5."}, "5"},
      {{"-0"}, "0"},
      {{"true"}, "TRUE"},
      {{"False"}, "FALSE"},
      {{"12.5%"}, "12.5%"},
      {{"12.5%", "=A1*2"}, "25%"},
      {{"2024-02-29"}, "2024-02-29"},
      {{"2024-02-29", "=A1+1"}, "2024-03-01"},
      {{"2023-02-29", "=ISTEXT(A1)"}, "TRUE"},
      {{"inf", "=ISTEXT(A1)"}, "TRUE"},
      {{"nan", "=ISTEXT(A1)"}, "TRUE"},
      {{"1,000", "=ISTEXT(A1)"}, "TRUE"},
      {{"'TRUE", "=ISTEXT(A1)"}, "TRUE"},
      {{"'=1+1"}, "=1+1"},
      {{"'"}, ""},
      {{"'12", "=A1+1"}, "13"},
      {{"x", "=A1+1"}, "#VALUE!"},
  });
}

TEST(Input, EmptyInputClearsTheCell) {
  Workbook book("pennet", "en", "UTC", "en");
  ASSERT_TRUE(book.set_input(0, 1, 1, "5"));
  ASSERT_TRUE(book.set_input(0, 1, 1, ""));
  book.evaluate();
  EXPECT_EQ(book.formatted_value(0, 1, 1), std::nullopt);
  EXPECT_EQ(book.formatted_value(0, 9, 9), std::nullopt);
}

TEST(Operators, PrecedenceAndAssociativity) {
  // Left to right at every level, unary minus before ^, % before ^.
  check({
      {{"=8/2/2"}, "2"},
      {{"=2^3^2"}, "64"},
      {{"=-2^2"}, "4"},
      {{"=2-3-4"}, "-5"},
      {{"=1+2*3"}, "7"},
      {{"=(1+2)*3"}, "9"},
      {{"=2^-1"}, "0.5"},
      {{"=1-2^2"}, "-3"},
      {{"=2^300%"}, "8"},
      {{"=1/7*7"}, "1"},
      {{"=10%"}, "10%"},
      {{"=50%*2"}, "100%"},
      {{"=1+2&3"}, "33"},
      {{"=1+1=2"}, "TRUE"},
      {{"=--\"3\""}, "3"},
  });
}

TEST(Operators, ComparisonsAndText) {
  // Text compares ignoring case; numbers sort before text and text before booleans; an empty cell
  // is 0, "" or FALSE as the other side needs.
  check({
      {{"=\"a\"&1&TRUE"}, "a1TRUE"},
      {{"=\"abc\"=\"ABC\""}, "TRUE"},
      {{"=\"a\"<\"B\""}, "TRUE"},
      {{"=\"\xC3\xA9\"=\"\xC3\x89\""}, "TRUE"},
      {{"=1<\"a\""}, "TRUE"},
      {{"=TRUE>\"z\""}, "TRUE"},
      {{"=0.1+0.2=0.3"}, "TRUE"},
      {{"", "=A1=0"}, "TRUE"},
      {{"", "=A1=\"\""}, "TRUE"},
      {{"", "=A1+1"}, "1"},
      {{"", "=A1&\"x\""}, "x"},
      {{"", "=A1"}, "0"},
      {{"=\"3\"+4"}, "7"},
      {{"=\"say \"\"hi\"\"\""}, "say \"hi\""},
  });
}

TEST(Operators, ErrorsPropagate) {
  // The first error met, left to right, is the result; errors survive arithmetic and text joins.
  check({
      {{"=1/0"}, "#DIV/0!"},
      {{"=#N/A+1"}, "#N/A"},
      {{"=1/0+#N/A"}, "#DIV/0!"},
      {{"=1/0", "=A1&\"x\""}, "#DIV/0!"},
      {{"=1/0", "=SUM(A1,5)"}, "#DIV/0!"},
      {{"=1E300*1E300"}, "#NUM!"},
      {{"=0^0"}, "#NUM!"},
      {{"=(-8)^(1/3)"}, "#NUM!"},
      {{"=0^-1"}, "#DIV/0!"},
  });
}

TEST(Operators, RangesAndArrays) {
  // A range where one value is wanted gives the cell in the formula's own row; an array its first
  // element; whole columns and rows cover the used area.
  check({
      {{"1", "2", "3", "=SUM(A1:A3)*2"}, "12"},
      {{"1", "2", "3", "=SUM($A$1:A$3)"}, "6"},
      {{"1", "2", "3", "=SUM(A:A)"}, "#CIRC!"},
      {{"4", "=SUM(1:1)"}, "4"},
      {{"={1,2,3}"}, "1"},
      {{"=SUM({1,2;3,4})"}, "10"},
      {{"=SUM({1,-2,\"a\",TRUE})"}, "-1"},
  });
  Workbook book("pennet", "en", "UTC", "en");
  for (uint64_t r = 1; r <= 3; ++r) ASSERT_TRUE(book.set_input(0, r, 1, std::to_string(r * 10)));
  ASSERT_TRUE(book.set_input(0, 2, 2, "=A1:A3"));
  ASSERT_TRUE(book.set_input(0, 5, 2, "=A1:A3"));
  ASSERT_TRUE(book.set_input(0, 1, 3, "=SUM(A:A)"));
  ASSERT_TRUE(book.set_input(0, 100, 1, "5"));
  book.evaluate();
  EXPECT_EQ(book.formatted_value(0, 2, 2), "20");
  EXPECT_EQ(book.formatted_value(0, 5, 2), "#VALUE!");
  EXPECT_EQ(book.formatted_value(0, 1, 3), "65");
}

TEST(Operators, HugeRangesAreRefusedWhereEveryCellWouldBeVisited) {
  // Walking all 17 billion cells of a sheet would hang; sums only visit filled cells and stay fine.
  check({
      {{"1", "=SUM(A1:XFD1048576)"}, "#CIRC!"},
      {{"=SUM(B1:XFD1048576)"}, "0"},
      {{"=COUNT(B1:XFD1048576)"}, "0"},
      {{"=B1:XFD1048576+1"}, "#VALUE!"},
      {{"=SUMPRODUCT(B1:XFD1048576)"}, "#VALUE!"},
      {{"=COUNTIF(B1:XFD1048576,\"\")"}, "#VALUE!"},
      {{"=COUNTIF(B1:XFD1048576,\">1\")"}, "0"},
      {{"=TEXTJOIN(\",\",TRUE,B1:XFD1048576)"}, "#VALUE!"},
      // A column stretched across a row would have every cell of the sheet.
      {{"=SUM(B:B+2:2)"}, "#VALUE!"},
      {{"=SUM(B1:B1048576+C1:XFD1)"}, "#VALUE!"},
      {{"=SUM(B:B+{1,2})"}, "3145728"},  // each empty cell of B with 1 and with 2
  });
}

TEST(Format, GeneralNumbers) {
  // Integers below 1e15 in full; otherwise 15 significant digits, trailing zeros trimmed, exponent form
  // for very large or small magnitudes.
  check({
      {{"1234567890123"}, "1234567890123"},
      {{"999999999999999"}, "999999999999999"},
      {{"1e15"}, "1E+15"},
      {{"123456789012345678"}, "1.23456789012346E+17"},
      {{"-1.5e20"}, "-1.5E+20"},
      {{"0.1"}, "0.1"},
      {{"0.000001"}, "0.000001"},
      {{"1e-10"}, "1E-10"},
      {{"=1/3"}, "0.333333333333333"},
      {{"=-2/3"}, "-0.666666666666667"},
      {{"=0.1+0.2"}, "0.3"},
      {{"=-0*1"}, "0"},
      {{"1e400"}, "1e400"},
      {{"1e-400"}, "0"},
  });
}

TEST(Sheets, NamesAreCheckedAndFoundIgnoringCase) {
  Workbook book("pennet", "en", "UTC", "en");
  EXPECT_EQ(book.sheet_count(), 1u);
  ASSERT_TRUE(book.rename_sheet(0, "Sales"));
  ASSERT_TRUE(book.insert_sheet(1, "_file1"));
  ASSERT_TRUE(book.insert_sheet(0, "First"));
  EXPECT_EQ(book.sheet_name(0), "First");
  EXPECT_EQ(book.sheet_name(1), "Sales");
  EXPECT_EQ(book.sheet_name(2), "_file1");

  const std::pair<std::string_view, std::string_view> refused[] = {
      {"sales", "there is already a sheet named `Sales`"},
      {"", "a sheet name has 1 to 31 characters"},
      {"a:b", "a sheet name cannot contain any of : \\ / ? * [ ] '"},
      {"abcdefghijabcdefghijabcdefghijab", "a sheet name has 1 to 31 characters"},
  };
  for (auto [name, message] : refused) {
    auto r = book.insert_sheet(1, name);
    ASSERT_FALSE(r) << name;
    EXPECT_EQ(r.error().to_string(), message);
  }
  EXPECT_FALSE(book.rename_sheet(3, "Nope"));
  EXPECT_TRUE(book.rename_sheet(1, "SALES"));  // its own name in another case
  EXPECT_EQ(book.sheet_count(), 3u);
}

// Naming a sheet checks its name against the others once, not by folding every other name again: a note
// with thousands of sheet blocks builds in linear work.
TEST(Sheets, NamingManySheetsTakesLinearWork) {
  auto work_for = [](size_t count) {
    Workbook book("pennet", "en", "UTC", "en");
    PENNET_GCC12_FALSE_RESTRICT_BEGIN
    for (size_t i = 0; i < count; ++i) EXPECT_TRUE(book.insert_sheet(book.sheet_count(), "S" + std::to_string(i)));
    PENNET_GCC12_FALSE_RESTRICT_END
    EXPECT_TRUE(book.rename_sheet(0, "Renamed"));
    auto again = book.insert_sheet(0, "s7");
    EXPECT_EQ(again ? std::string() : again.error().to_string(), "there is already a sheet named `S7`");
    book.evaluate();
    return book.work();
  };
  const uint64_t small = work_for(1000);
  const uint64_t large = work_for(4000);
  EXPECT_LT(large, small * 6) << small << " -> " << large;
}

// Whole columns and rows reach the sheet's edge, yet functions visit only the part that holds cells: the
// work grows with the filled rows, not with the 1,048,576 rows of a column.
TEST(Evaluation, WholeColumnsCostTheirFilledCellsOnly) {
  const char* formulas[] = {
      "=SUM(A:A)",
      "=COUNTBLANK(A:A)",
      "=COUNTIF(A:A,\"\")",
      "=SUMIF(A:A,\">2\",A:A)",
      "=SUM(A:A*2)",
      "=SUMPRODUCT((A:A>2)*A:A)",
      "=MATCH(-1,A:A,0)",
      "=MATCH(-1,A:A,-1)",
      "=XLOOKUP(-1,A:A,A:A,0,1)",
      "=TEXTJOIN(\",\",TRUE,A:A)",
      "=COUNTA(1:1)",
      "=ROWS(A:A)",
  };
  for (const char* formula : formulas) {
    auto work_for = [&](uint64_t rows) {
      Workbook book("pennet", "en", "UTC", "en");
      for (uint64_t r = 1; r <= rows; ++r) EXPECT_TRUE(book.set_input(0, r, 1, std::to_string(r)));
      EXPECT_TRUE(book.set_input(0, 1, 3, formula));
      const uint64_t before = book.work();
      book.evaluate();
      return book.work() - before;
    };
    const uint64_t small = work_for(100);
    const uint64_t large = work_for(400);
    EXPECT_LT(large, small * 6 + 20) << formula << ": " << small << " -> " << large;
    EXPECT_LT(large, 20'000u) << formula;
  }
}

TEST(Sheets, ReferencesAcrossSheets) {
  Workbook book("pennet", "en", "UTC", "en");
  ASSERT_TRUE(book.rename_sheet(0, "Sales"));
  ASSERT_TRUE(book.insert_sheet(1, "_file1"));
  ASSERT_TRUE(book.insert_sheet(2, "My Data"));
  ASSERT_TRUE(book.set_input(1, 1, 1, "100"));
  ASSERT_TRUE(book.set_input(1, 2, 1, "200"));
  ASSERT_TRUE(book.set_input(2, 1, 1, "7"));
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"=_file1!A1", "100"},
      {"=_FILE1!a2", "200"},
      {"=SUM(_file1!A1:A2)", "300"},
      {"=SUM(_file1!A:A)", "300"},
      {"='My Data'!A1*2", "14"},
      {"=_missing!A1", "#REF!"},
      {"=SUM(_missing!A1:B2)", "#REF!"},
      {"=IFERROR(_missing!A1,\"gone\")", "gone"},
  };
  uint64_t row = 1;
  for (auto [formula, shown] : cases) ASSERT_TRUE(book.set_input(0, row++, 2, formula)) << formula;
  book.evaluate();
  row = 1;
  for (auto [formula, shown] : cases) EXPECT_EQ(book.formatted_value(0, row++, 2), shown) << formula;

  // Sheets are found by name at each evaluation: after a rename the old name no longer resolves, and a
  // sheet inserted before keeps unqualified references on the formula's own sheet.
  ASSERT_TRUE(book.rename_sheet(1, "Other"));
  ASSERT_TRUE(book.insert_sheet(0, "Front"));
  ASSERT_TRUE(book.set_input(1, 20, 1, "=B5+1"));
  book.evaluate();
  EXPECT_EQ(book.formatted_value(1, 1, 2), "#REF!");
  EXPECT_EQ(book.formatted_value(1, 20, 1), "15");  // B5 of Sales, 'My Data'!A1*2
  ASSERT_TRUE(book.set_input(1, 1, 2, "=other!A1"));
  book.evaluate();
  EXPECT_EQ(book.formatted_value(1, 1, 2), "100");
  ASSERT_TRUE(book.set_input(1, 5, 2, "41"));
  book.evaluate();
  EXPECT_EQ(book.formatted_value(1, 20, 1), "42");
}

TEST(Evaluation, FollowsDependenciesNotEntryOrder) {
  Workbook book("pennet", "en", "UTC", "en");
  ASSERT_TRUE(book.set_input(0, 1, 1, "=A2*2"));
  ASSERT_TRUE(book.set_input(0, 2, 1, "=A3+1"));
  ASSERT_TRUE(book.set_input(0, 3, 1, "=SUM(B1:B3)"));
  ASSERT_TRUE(book.set_input(0, 1, 2, "=C1"));
  ASSERT_TRUE(book.set_input(0, 2, 2, "2"));
  ASSERT_TRUE(book.set_input(0, 1, 3, "3"));
  EXPECT_EQ(book.formatted_value(0, 1, 1), std::nullopt);  // not evaluated yet
  book.evaluate();
  EXPECT_EQ(book.formatted_value(0, 1, 1), "12");
  // A changed input shows nothing until the next evaluation, which updates everything after it.
  ASSERT_TRUE(book.set_input(0, 1, 3, "13"));
  ASSERT_TRUE(book.set_input(0, 3, 1, "=SUM(B1:B3)"));
  EXPECT_EQ(book.formatted_value(0, 3, 1), std::nullopt);
  book.evaluate();
  EXPECT_EQ(book.formatted_value(0, 3, 1), "15");
  EXPECT_EQ(book.formatted_value(0, 1, 1), "32");
}

TEST(Evaluation, LongChainsNeedNoDeepStack) {
  // Each cell reads the one above it; the walk over dependencies is not recursive.
  Workbook book("pennet", "en", "UTC", "en");
  const uint64_t n = 20'000;
  for (uint64_t r = n; r >= 2; --r) ASSERT_TRUE(book.set_input(0, r, 1, "=A" + std::to_string(r - 1) + "+1"));
  ASSERT_TRUE(book.set_input(0, 1, 1, "1"));
  book.evaluate();
  EXPECT_EQ(book.formatted_value(0, n, 1), std::to_string(n));
}

TEST(Evaluation, CyclesAreMarked) {
  // Every cell on a cycle shows #CIRC!; cells that read one get the error like any other.
  Workbook book("pennet", "en", "UTC", "en");
  ASSERT_TRUE(book.set_input(0, 1, 1, "=B1+1"));
  ASSERT_TRUE(book.set_input(0, 1, 2, "=C1+1"));
  ASSERT_TRUE(book.set_input(0, 1, 3, "=A1+1"));
  ASSERT_TRUE(book.set_input(0, 2, 1, "=A1*2"));
  ASSERT_TRUE(book.set_input(0, 3, 1, "=IFERROR(A1,0)+1"));
  ASSERT_TRUE(book.set_input(0, 4, 1, "=A4"));
  ASSERT_TRUE(book.set_input(0, 5, 1, "=5"));
  book.evaluate();
  for (uint64_t c = 1; c <= 3; ++c) EXPECT_EQ(book.formatted_value(0, 1, c), "#CIRC!");
  EXPECT_EQ(book.formatted_value(0, 2, 1), "#CIRC!");
  EXPECT_EQ(book.formatted_value(0, 3, 1), "1");
  EXPECT_EQ(book.formatted_value(0, 4, 1), "#CIRC!");
  EXPECT_EQ(book.formatted_value(0, 5, 1), "5");
}

TEST(Input, RefusedFormulasLeaveTheCellAsItWas) {
  const std::pair<std::string, std::string> cases[] = {
      {"=SUM(1,2", "invalid formula: expected `)` at the end"},
      {"=1+", "invalid formula: expected a value at the end"},
      {"=1+)", "invalid formula: unexpected `)` at character 4"},
      {"=", "invalid formula: the formula is empty"},
      {"=ROUND(1)", "invalid formula: ROUND takes 2 arguments, not 1"},
      {"=IF(1,2,3,4)", "invalid formula: IF takes 2 to 3 arguments, not 4"},
      {"=SUM()", "invalid formula: SUM takes at least 1 argument, not 0"},
      {"=\"abc", "invalid formula: text without its closing `\"` at character 2"},
      {"=Sales!", "invalid formula: expected a cell reference after the sheet name at the end"},
      {"=1 2", "invalid formula: unexpected `2` at character 4"},
      {"=SUM(A1:B2 C3)", "invalid formula: expected `)` at character 12"},
      {"=A1:", "invalid formula: unexpected `:` at character 4"},
      {"=#BOGUS!", "invalid formula: unknown error value at character 2"},
      {"={1,2;3}", "invalid formula: array rows of different lengths at character 2"},
      {"=" + std::string(101, '(') + "1" + std::string(101, ')'),
       "invalid formula: it nests more than 100 levels deep"},
      {"=\xC3\xA9+)", "invalid formula: unexpected `)` at character 4"},
  };
  for (const auto& [input, message] : cases) {
    Workbook book("pennet", "en", "UTC", "en");
    ASSERT_TRUE(book.set_input(0, 1, 1, "7"));
    auto r = book.set_input(0, 1, 1, input);
    ASSERT_FALSE(r) << input;
    EXPECT_EQ(r.error().to_string(), message) << input;
    book.evaluate();
    EXPECT_EQ(book.formatted_value(0, 1, 1), "7") << input;
  }
}

TEST(Input, OperatorChainsTooTallToComputeAreRefused) {
  // A chain of operators builds a tree as tall as the chain, and evaluation descends it level by level:
  // past a bound the formula is refused rather than run off the stack.
  std::string nested = "1";
  for (int i = 0; i < 3; ++i) nested = "(" + nested + repeated("*1", 999) + ")";
  const std::pair<std::string, std::string> cases[] = {
      {"=1" + repeated("+1", 2000), "2001"},
      {"=1" + repeated("%", 2000), "0%"},
      {"=1" + repeated("+1", 2001), "refused: invalid formula: it chains more than 2000 operations"},
      {"=1" + repeated("%", 2001), "refused: invalid formula: it chains more than 2000 operations"},
      {"=1" + repeated("+1", 20'000), "refused: invalid formula: it chains more than 2000 operations"},
      {"=2" + repeated("^1", 20'000), "refused: invalid formula: it chains more than 2000 operations"},
      {"=1" + repeated("%", 20'000), "refused: invalid formula: it chains more than 2000 operations"},
      // Chains inside parentheses and calls add up.
      {"=SUM(" + nested + ")", "refused: invalid formula: it chains more than 2000 operations"},
  };
  for (const auto& [input, shown] : cases) {
    Workbook book("pennet", "en", "UTC", "en");
    auto r = book.set_input(0, 1, 1, input);
    book.evaluate();
    EXPECT_EQ(r ? book.formatted_value(0, 1, 1).value_or("<none>") : "refused: " + r.error().to_string(), shown)
        << input.substr(0, 40);
  }
}

TEST(Input, CellsOutsideTheSheetAreRefused) {
  Workbook book("pennet", "en", "UTC", "en");
  EXPECT_FALSE(book.set_input(0, 0, 1, "1"));
  EXPECT_FALSE(book.set_input(0, 1, 0, "1"));
  EXPECT_FALSE(book.set_input(0, 1'048'577, 1, "1"));
  EXPECT_FALSE(book.set_input(0, 1, 16'385, "1"));
  EXPECT_FALSE(book.set_input(1, 1, 1, "1"));
  EXPECT_TRUE(book.set_input(0, 1'048'576, 16'384, "=XFD1048575+1"));
  book.evaluate();
  EXPECT_EQ(book.formatted_value(0, 1'048'576, 16'384), "1");
}

}  // namespace
}  // namespace calc
