// Functions over a small sheet of data, one table per area. Each expectation is what common
// spreadsheets show for the formula.
#include <gtest/gtest.h>

#include "base/clock.h"
#include "calc/workbook.h"

namespace calc {
namespace {

struct Case {
  const char* formula;
  const char* shown;
};

// Sheet "Data":
//   A: 10, 20, 30, x, TRUE, (empty), -5
//   B: apple, Banana, cherry, apple pie, "" (empty text)
//   C: 1 .. 7
//   D:E  a lookup table: 1 low, 5 mid, 10 high
// Formulas go in H1.
class DataSheet {
 public:
  explicit DataSheet(std::string_view zone = "UTC") : book_("pennet", "en", zone, "en", clock_) {
    EXPECT_TRUE(book_.rename_sheet(0, "Data"));
    const char* a[] = {"10", "20", "30", "x", "TRUE", "", "-5"};
    const char* b[] = {"apple", "Banana", "cherry", "apple pie", "'"};
    const char* d[] = {"1", "5", "10"};
    const char* e[] = {"low", "mid", "high"};
    for (uint64_t r = 0; r < 7; ++r) {
      set(r + 1, 1, a[r]);
      set(r + 1, 3, std::to_string(r + 1));
    }
    for (uint64_t r = 0; r < 5; ++r) set(r + 1, 2, b[r]);
    for (uint64_t r = 0; r < 3; ++r) set(r + 1, 4, d[r]), set(r + 1, 5, e[r]);
  }

  void set(uint64_t row, uint64_t col, std::string_view input) {
    auto ok = book_.set_input(0, row, col, input);
    EXPECT_TRUE(ok) << input << ": " << (ok ? "" : ok.error().to_string());
  }

  std::string shown(std::string_view formula) {
    set(1, 8, formula);
    book_.evaluate();
    return book_.formatted_value(0, 1, 8).value_or("<none>");
  }

  void check(std::initializer_list<Case> cases) {
    for (const Case& c : cases) EXPECT_EQ(shown(c.formula), c.shown) << c.formula;
  }

  base::FakeClock clock_;  // wall time 1700000000000 ms: 2023-11-14 22:13:20 UTC

 private:
  Workbook book_;
};

TEST(Functions, Aggregates) {
  // References skip text, booleans and empty cells; direct arguments are converted.
  DataSheet().check({
      {"=SUM(A1:A7)", "55"},
      {"=SUM(A:A)", "55"},
      {"=SUM(A1:A3,100,TRUE,\"2\")", "163"},
      {"=SUM(\"a\")", "#VALUE!"},
      {"=SUM(A1:A7,1/0)", "#DIV/0!"},
      {"=PRODUCT(A1:A3)", "6000"},
      {"=SUMPRODUCT(A1:A3,C1:C3)", "140"},
      {"=SUMPRODUCT((C1:C7>3)*C1:C7)", "22"},
      {"=SUMPRODUCT(A1:A3,C1:C2)", "#VALUE!"},
      {"=SUMPRODUCT({1,2;3,4},{5,6;7,8})", "70"},
      {"=AVERAGE(A1:A7)", "13.75"},
      {"=AVERAGE(B1:B3)", "#DIV/0!"},
      {"=MIN(A1:A7)", "-5"},
      {"=MAX(A1:A7)", "30"},
      {"=MAX(B1:B3)", "0"},
      {"=COUNT(A1:A7)", "4"},
      {"=COUNTA(A1:A7)", "6"},
      {"=COUNTBLANK(A1:B7)", "4"},
      {"=MEDIAN(A1:A7)", "15"},
      {"=STDEV(C1:C7)", "2.16024689946929"},
      {"=VAR(C1:C7)", "4.66666666666667"},
      {"=STDEV(5)", "#DIV/0!"},
  });
}

// A whole column or row reaches the sheet's edge (1,048,576 rows, 16,384 columns), as A1:A1048576 does:
// what a function reports about its shape or its empty cells counts all of it.
TEST(Functions, WholeColumnsAndRowsReachTheSheetsEdge) {
  DataSheet().check({
      {"=ROWS(A:A)", "1048576"},
      {"=ROWS(A1:A1048576)", "1048576"},
      {"=COLUMNS(A:C)", "3"},
      {"=COLUMNS(1:1)", "16384"},
      {"=ROWS(2:3)", "2"},
      {"=ROWS(C:C+1)", "1048576"},
      {"=COUNTBLANK(A:A)", "1048570"},
      {"=COUNTBLANK(B:B)", "1048572"},  // empty text counts as blank
      {"=COUNTIF(A:A,\"\")", "1048570"},
      {"=COUNTIFS(C:C,\"\",D:D,\"\")", "1048569"},
      {"=COUNTIF(C:C,\">3\")", "4"},
      {"=SUMIF(C:C,\">3\")", "22"},
      {"=AVERAGEIF(C:C,\"<>3\")", "4.16666666666667"},
      {"=INDEX(B:B,1048576)", "0"},
      {"=INDEX(B:B,1048577)", "#REF!"},
      {"=INDEX(3:3,16384)", "0"},
      {"=SUM(2:2)", "27"},
      {"=COUNT(2:2)", "3"},
      {"=SUM(C:C*2)", "56"},
      {"=SUM(1/C:C)", "#DIV/0!"},
      {"=SUMPRODUCT(C:C,C:C)", "140"},
      {"=SUMPRODUCT((C:C>3)*C:C)", "22"},
      {"=SUMPRODUCT(--(C:C>3),C:C)", "22"},
      {"=SUMPRODUCT(C:C+1)", "1048604"},
      {"=MATCH(5,C:C,0)", "5"},
      {"=MATCH(\"zzz\",B:B,0)", "#N/A"},
      {"=MATCH(100,C:C,1)", "7"},
      {"=XLOOKUP(7,C:C,A:A)", "-5"},
      {"=XLOOKUP(100,C:C,D:D,\"none\",-1)", "0"},
      {"=TEXTJOIN(\",\",TRUE,B:B)", "apple,Banana,cherry,apple pie"},
      {"=TEXTJOIN(\",\",FALSE,B:B)", "#VALUE!"},  // a million separators pass the text limit
      {"=CONCAT(D:D)", "1510"},
  });
}

TEST(Functions, ConditionalAggregates) {
  // Criteria: a value or an operator and value; text matches ignoring case, with * and ?; "" matches
  // empty cells and empty text.
  DataSheet().check({
      {"=SUMIF(A1:A7,\">15\")", "50"},
      {"=SUMIF(B1:B4,\"apple*\",C1:C4)", "5"},
      {"=SUMIF(B1:B4,\"BANANA\",C1:C4)", "2"},
      {"=SUMIF(B1:B4,\"apple*\",C1)", "5"},
      {"=SUMIFS(C1:C7,A1:A7,\">=10\",A1:A7,\"<30\")", "3"},
      {"=SUMIFS(C1:C7,A1:A3,\">0\")", "#VALUE!"},
      {"=AVERAGEIF(A1:A7,\">0\")", "20"},
      {"=AVERAGEIF(A1:A7,\">100\")", "#DIV/0!"},
      {"=AVERAGEIFS(C1:C7,A1:A7,\"<>x\")", "4"},
      {"=COUNTIF(A1:A7,\">=20\")", "2"},
      {"=COUNTIF(A1:A7,20)", "1"},
      {"=COUNTIF(B1:B6,\"\")", "2"},
      {"=COUNTIF(B1:B4,\"?pple\")", "1"},
      {"=COUNTIF(A1:A7,TRUE)", "1"},
      {"=COUNTIFS(A1:A7,\">0\",C1:C7,\"<3\")", "2"},
  });
}

TEST(Functions, Lookups) {
  DataSheet().check({
      {"=VLOOKUP(7,D1:E3,2)", "mid"},
      {"=VLOOKUP(7,D1:E3,2,FALSE)", "#N/A"},
      {"=VLOOKUP(10,D1:E3,2,FALSE)", "high"},
      {"=VLOOKUP(0,D1:E3,2)", "#N/A"},
      {"=VLOOKUP(5,D1:E3,3)", "#REF!"},
      {"=VLOOKUP(5,D1:E3,0)", "#VALUE!"},
      {"=VLOOKUP(\"BAN*\",B1:C4,2,FALSE)", "2"},
      {"=HLOOKUP(\"b\",{\"a\",\"b\",\"c\";1,2,3},2,FALSE)", "2"},
      {"=XLOOKUP(\"cherry\",B1:B3,C1:C3)", "3"},
      {"=XLOOKUP(\"nope\",B1:B3,C1:C3,\"none\")", "none"},
      {"=XLOOKUP(\"nope\",B1:B3,C1:C3)", "#N/A"},
      {"=XLOOKUP(6,D1:D3,E1:E3,,1)", "high"},
      {"=XLOOKUP(6,D1:D3,E1:E3,,-1)", "mid"},
      {"=XLOOKUP(\"apple*\",B1:B4,C1:C4,,2,-1)", "4"},
      {"=INDEX(D1:E3,2,2)", "mid"},
      {"=INDEX(D1:D3,3)", "10"},
      {"=INDEX(D1:E3,4,1)", "#REF!"},
      {"=SUM(INDEX(C1:C7,0,1))", "28"},
      {"=INDEX({1,2;3,4},2,1)", "3"},
      {"=INDEX({1,2,3},2)", "2"},
      {"=INDEX({1;2;3},3)", "3"},
      {"=MATCH(20,A1:A3,0)", "2"},
      {"=MATCH(25,A1:A3)", "2"},
      {"=MATCH(\"ch*\",B1:B3,0)", "3"},
      {"=MATCH(25,{30,20,10},-1)", "1"},
      {"=MATCH(99,A1:A3,0)", "#N/A"},
      {"=CHOOSE(2,\"a\",\"b\")", "b"},
      {"=SUM(CHOOSE(1,C1:C3,A1:A3))", "6"},
      {"=ROW()", "1"},
      {"=ROW(C5)", "5"},
      {"=COLUMN()", "8"},
      {"=COLUMN(D2)", "4"},
      {"=ROWS(A1:C7)", "7"},
      {"=COLUMNS(A1:C7)", "3"},
      {"=ROWS({1,2;3,4})", "2"},
      {"=COLUMNS(H:H)+ROW(H1)", "2"},
  });
}

TEST(Functions, Text) {
  // Positions and lengths count characters, not bytes.
  DataSheet().check({
      {"=LEN(\"h\xC3\xA9llo\")", "5"},
      {"=LEFT(\"h\xC3\xA9llo\",2)", "h\xC3\xA9"},
      {"=RIGHT(\"h\xC3\xA9llo\",3)", "llo"},
      {"=MID(\"h\xC3\xA9llo\",2,3)", "\xC3\xA9ll"},
      {"=UPPER(\"h\xC3\xA9llo\")", "H\xC3\x89LLO"},
      {"=LOWER(\"\xC3\x80"
       "B\")",
       "\xC3\xA0"
       "b"},
      {"=PROPER(\"\xC3\xA9lan VITAL\")", "\xC3\x89lan Vital"},
      {"=FIND(\"l\",\"h\xC3\xA9llo\")", "3"},
      {"=FIND(\"l\",\"h\xC3\xA9llo\",4)", "4"},
      {"=FIND(\"L\",\"h\xC3\xA9llo\")", "#VALUE!"},
      {"=SEARCH(\"L\",\"h\xC3\xA9llo\")", "3"},
      {"=SEARCH(\"?l\",\"h\xC3\xA9llo\")", "2"},
      {"=SEARCH(\"\xC3\x89l*o\",\"h\xC3\xA9llo\")", "2"},
      {"=SEARCH(\"~*\",\"a*b\")", "2"},
      {"=REPLACE(\"h\xC3\xA9llo\",2,1,\"e\")", "hello"},
      {"=SUBSTITUTE(\"a-b-c\",\"-\",\"+\")", "a+b+c"},
      {"=TRIM(\"  a   b  \")", "a b"},
      {"=REPT(\"ab\",3)", "ababab"},
      {"=REPT(\"x\",40000)", "#VALUE!"},
      {"=REPT(\"\",1E9)", ""},
      {"=EXACT(\"a\",\"A\")", "FALSE"},
      {"=CONCAT(A1:A3)", "102030"},
      {"=CONCATENATE(B1,\" \",A1)", "apple 10"},
      {"=TEXTJOIN(\"-\",TRUE,B1:B6)", "apple-Banana-cherry-apple pie"},
      {"=TEXTJOIN(\",\",FALSE,A5:A7)", "TRUE,,-5"},
      {"=VALUE(\"1,234.5\")", "1234.5"},
      {"=VALUE(\"2024-03-05\")", "45356"},
      {"=TEXT(DATE(2024,3,5),\"yyyy-mm-dd\")", "2024-03-05"},
      {"=TEXT(DATE(2024,3,5),\"mmm d, yyyy\")", "Mar 5, 2024"},
      {"=TEXT(DATE(2024,3,5),\"dddd\")", "Tuesday"},
      {"=TEXT(0.5,\"h:mm AM/PM\")", "12:00 PM"},
      {"=TEXT(0.75,\"hh:mm:ss\")", "18:00:00"},
      {"=TEXT(1234.5,\"#,##0\")", "1,235"},
      {"=TEXT(0.000123,\"0.00E+00\")", "1.23E-04"},
      {"=TEXT(-5,\"0;(0)\")", "(5)"},
      {"=TEXT(0.5,\"#.00\")", ".50"},
      {"=TEXT(\"abc\",\"0.0\")", "abc"},
  });
}

TEST(Functions, SearchWithWildcards) {
  // The first start at which the pattern matches, the part after a "*" anywhere later.
  DataSheet().check({
      {"=SEARCH(\"a*c\",\"xxabxac\")", "3"},
      {"=SEARCH(\"a*c\",\"xxabxab\")", "#VALUE!"},
      {"=SEARCH(\"b?*d\",\"ab bd bxd\")", "2"},
      {"=SEARCH(\"b?*d\",\"ab b bx\")", "#VALUE!"},
      {"=SEARCH(\"*c\",\"abc\",2)", "2"},
      {"=SEARCH(\"~*b*c\",\"*a*bc\")", "3"},
      {"=SEARCH(\"a~*c\",\"ac a*c\")", "4"},
      {"=SEARCH(\"a*\",\"bbb\")", "#VALUE!"},
      {"=SEARCH(\"ab*d\",\"aab abd\")", "2"},
  });
}

TEST(Functions, TextAtSignShowsNumbers) {
  // "@" stands for the value as text; a number shows in the general style there.
  DataSheet().check({
      {"=TEXT(123,\"@\")", "123"},
      {"=TEXT(-1.5,\"@\")", "-1.5"},
      {"=TEXT(0.25,\"\"\"x\"\"@\")", "x0.25"},
      {"=TEXT(\"abc\",\"@\")", "abc"},
  });
}

TEST(Functions, TextCurrencyInBrackets) {
  // "[$symbol-locale]" shows the symbol; the locale part, or a bracket with a locale only, shows nothing.
  DataSheet().check({
      {"=TEXT(1234.5,\"[$\xE2\x82\xAC-407]#,##0.00\")",
       "\xE2\x82\xAC"
       "1,234.50"},
      {"=TEXT(1234.5,\"[$$-409]#,##0.00\")", "$1,234.50"},
      {"=TEXT(1234.5,\"#,##0.00 [$USD]\")", "1,234.50 USD"},
      {"=TEXT(-2,\"[$CHF] 0.00\")", "-CHF 2.00"},
      {"=TEXT(0.5,\"[$-409]h:mm AM/PM\")", "12:00 PM"},
  });
}

TEST(Functions, TextNumbersTooLargeForTheCode) {
  // A percent code can scale a number past the largest double; it cannot be shown with that code.
  DataSheet().check({
      {"=TEXT(1E+307,\"0.00%\")", "#VALUE!"},
      {"=TEXT(1E+300,\"0%%%%%%\")", "#VALUE!"},
      {"=TEXT(1E+10,\"0%\")", "1000000000000%"},
  });
}

TEST(Functions, TextScalingCommas) {
  // Each comma after the last digit placeholder divides by a thousand, after the decimals too.
  DataSheet().check({
      {"=TEXT(1234567,\"#,##0.0,,\"\"M\"\"\")", "1.2M"},
      {"=TEXT(1234567,\"0.00,\")", "1234.57"},
      {"=TEXT(1234.5,\"0.0,\")", "1.2"},
      {"=TEXT(1234567,\"#,##0,,\")", "1"},
      {"=TEXT(12345,\"#,##0,\")", "12"},
  });
}

TEST(Functions, TextDigitsAroundLiterals) {
  // Integer placeholders split by literal text take the digits from the right, one each; the leftmost
  // takes whatever digits are left over.
  DataSheet().check({
      {"=TEXT(123456789,\"000-00-0000\")", "123-45-6789"},
      {"=TEXT(5551234567,\"(###) ###-####\")", "(555) 123-4567"},
      {"=TEXT(1234567,\"(###) ###-####\")", "() 123-4567"},
      {"=TEXT(12,\"0 0\")", "1 2"},
      {"=TEXT(98765,\"00000-0000\")", "00009-8765"},
      {"=TEXT(123456789012,\"000-00-0000\")", "123456-78-9012"},
      {"=TEXT(-4567,\"0-000\")", "-4-567"},
  });
}

TEST(Functions, TextElapsedTime) {
  // Brackets count a duration in whole hours, minutes or seconds past a day; the units after them are
  // the rest within the hour or minute.
  DataSheet().check({
      {"=TEXT(1.5,\"[h]:mm:ss\")", "36:00:00"},
      {"=TEXT(0.75,\"[h]:mm:ss\")", "18:00:00"},
      {"=TEXT(2.5+1/1440,\"[hh]:mm\")", "60:01"},
      {"=TEXT(1/24/60*5,\"[h]:mm\")", "0:05"},
      {"=TEXT(1+1/86400*75,\"[mm]:ss\")", "1441:15"},
      {"=TEXT(1.25,\"[m]\")", "1800"},
      {"=TEXT(1/86400*3725,\"[s]\")", "3725"},
      {"=TEXT(1/86400*5,\"[ss]\")", "05"},
      {"=TEXT(1/86400*3725,\"[H]:MM:SS\")", "1:02:05"},
  });
}

TEST(Functions, TextFractionsOfSeconds) {
  // Zeros after the seconds' decimal point show tenths, hundredths and thousandths, rounded there.
  DataSheet().check({
      {"=TEXT(0.5+0.5/86400,\"hh:mm:ss.00\")", "12:00:00.50"},
      {"=TEXT(0.5+1.234/86400,\"hh:mm:ss.000\")", "12:00:01.234"},
      {"=TEXT(1/86400*83.26,\"mm:ss.0\")", "01:23.3"},
      {"=TEXT(1/86400*59.96,\"ss.0\")", "00.0"},
      {"=TEXT(1/86400*3725.5,\"[m]:ss.0\")", "62:05.5"},
      {"=TEXT(0.5+0.5/86400,\"hh:mm:ss\")", "12:00:01"},
  });
}

TEST(Functions, Dates) {
  // Date functions give dates, shown as yyyy-mm-dd; out-of-range days and months roll over.
  DataSheet().check({
      {"=DATE(2024,1,31)", "2024-01-31"},
      {"=DATE(2024,14,1)", "2025-02-01"},
      {"=DATE(2024,3,0)", "2024-02-29"},
      {"=DATE(24,1,1)", "1924-01-01"},
      {"=DATE(10000,1,1)", "#NUM!"},
      {"=YEAR(\"2024-07-04\")", "2024"},
      {"=MONTH(DATE(2024,7,4))", "7"},
      {"=DAY(45000)", "15"},
      {"=EDATE(DATE(2024,1,31),1)", "2024-02-29"},
      {"=EDATE(DATE(2024,3,31),-1)", "2024-02-29"},
      {"=EOMONTH(DATE(2024,2,10),0)", "2024-02-29"},
      {"=EOMONTH(DATE(2024,2,10),-2)", "2023-12-31"},
      {"=DAYS(DATE(2024,3,1),DATE(2024,2,1))", "29"},
      {"=WEEKDAY(DATE(2024,3,5))", "3"},
      {"=WEEKDAY(DATE(2024,3,5),2)", "2"},
      {"=WEEKDAY(DATE(2024,3,5),3)", "1"},
      {"=WEEKDAY(DATE(2024,3,5),9)", "#NUM!"},
      {"=DATE(2024,1,31)+1", "2024-02-01"},
      {"=DATE(2024,3,1)-DATE(2024,2,1)", "29"},
      {"=DATE(2024,1,1)&\"\"", "45292"},
      {"=TODAY()", "2023-11-14"},
      {"=NOW()", "2023-11-14 22:13:20"},
      {"=PMT(0.05/12,360,200000)", "-1073.64324602428"},
      {"=FV(0.05,10,-100)", "1257.78925355488"},
      {"=PV(0.05,10,-100)", "772.173492918482"},
  });
}

TEST(Functions, TodayFollowsTheWorkbookTimeZone) {
  // 22:13 UTC is already the next day five and a half hours east.
  DataSheet east("+05:30");
  EXPECT_EQ(east.shown("=TODAY()"), "2023-11-15");
  DataSheet west("UTC-08:00");
  EXPECT_EQ(west.shown("=NOW()"), "2023-11-14 14:13:20");
}

TEST(Functions, Logic) {
  DataSheet().check({
      {"=IF(A1>5,\"big\",\"small\")", "big"},
      {"=IF(A4,1,2)", "#VALUE!"},
      {"=IF(A6,1,2)", "2"},
      {"=IF(TRUE,)", "0"},
      {"=IFERROR(1/0,\"oops\")", "oops"},
      {"=IFNA(NA(),\"n\")", "n"},
      {"=IFNA(1/0,\"n\")", "#DIV/0!"},
      {"=IFS(A1>50,\"a\",A1>5,\"b\")", "b"},
      {"=AND(A1:A3)", "TRUE"},
      {"=AND(A1:A7)", "TRUE"},
      {"=OR(B1:B3)", "#VALUE!"},
      {"=NOT(A6)", "TRUE"},
      {"=XOR(TRUE,A5)", "FALSE"},
      {"=SWITCH(A2,10,\"ten\",20,\"twenty\")", "twenty"},
      {"=ISBLANK(A6)", "TRUE"},
      {"=ISBLANK(B5)", "FALSE"},
      {"=ISTEXT(B5)", "TRUE"},
      {"=ISNUMBER(A1)", "TRUE"},
      {"=ISLOGICAL(A5)", "TRUE"},
      {"=ISERROR(A1/0)", "TRUE"},
      {"=ISNA(MATCH(99,A1:A3,0))", "TRUE"},
      {"=NOSUCH(1)", "#NAME?"},
      {"=nosuchname", "#NAME?"},
  });
}

}  // namespace
}  // namespace calc
