// Whole workbooks built from block bodies and CSV files beside the note.
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/gcc_warnings.h"
#include "base/temp_dir.h"
#include "pennet_sheets/book.h"

namespace pennet_sheets {
namespace {

using testing::ElementsAre;

// Without a folder argument any CSV reference in the blocks becomes a warning.
Book build(const std::vector<BlockInput>& blocks, const std::optional<std::string>& folder = std::nullopt) {
  return Book::build(blocks, folder);
}

std::vector<std::string> ids(const Book& b) {
  std::vector<std::string> out;
  for (const Sheet& s : b.sheets) out.push_back(s.id);
  return out;
}

std::string value(const Book& b, size_t sheet, uint64_t row, uint64_t column) {
  return b.workbook.formatted_value(sheet, row, column).value_or("<none>");
}

TEST(Book, NoBlocksNoSheets) {
  const Book b = build({});
  EXPECT_TRUE(b.sheets.empty());
  EXPECT_TRUE(b.warnings.empty());
}

// Blocks without a usable id get "_sheetN" after their place; the warnings say why.
TEST(Book, NamesSheetsAfterValidUniqueIds) {
  const Book b = build({{"1\n", std::nullopt},
                        {"2\n", "Sales"},
                        {"3\n", "sales"},
                        {"4\n", "A1"},
                        {"5\n", std::string(32, 'x')},
                        {"6\n", "total_2024"}});
  // Generated names keep the block's place, so the numbers run 1, 3, 4, 5 around the valid ids.
  EXPECT_THAT(ids(b), ElementsAre("_sheet1", "Sales", "_sheet3", "_sheet4", "_sheet5", "total_2024"));
  EXPECT_THAT(
      b.warnings,
      ElementsAre("sheet id `sales` is used twice; the second is ignored",
                  "sheet id `A1` must be a letter then letters, digits or _ (at most 31), and not look like a cell",
                  "sheet id `" + std::string(32, 'x') +
                      "` must be a letter then letters, digits or _ (at most 31), and not look like a cell"));
  EXPECT_EQ(b.sheet("SALES"), 1u);
  EXPECT_EQ(b.sheet("_SHEET3"), 2u);
  EXPECT_EQ(b.sheet("Sale"), std::nullopt);
  // Losing its id does not change where a sheet comes from: it still points at the third block.
  EXPECT_EQ(b.sheets[2].source, SheetSource::from_block(2));
}

// A note of thousands of one-line sheet blocks builds in work linear in their number, ids or not.
TEST(Book, ManySheetBlocksBuildInLinearWork) {
  // Of each three blocks, the first has no id, the second a fresh one and the third a repeat in
  // another case. Each also names a different CSV file, so the lists of names and warnings grow
  // with the number of blocks.
  auto work_for = [](size_t count) {
    std::vector<BlockInput> blocks;
    for (size_t i = 0; i < count; ++i) {
      std::optional<std::string> id;
      if (i % 3 == 1) id = "Sheet_" + std::to_string(i);
      if (i % 3 == 2) id = "sheet_" + std::to_string(i - 1);  // taken already, in another case
      PENNET_GCC12_FALSE_RESTRICT_BEGIN
      blocks.push_back({"=" + std::to_string(i) + "+1,[f" + std::to_string(i) + ".csv]!A1\n", id});
      PENNET_GCC12_FALSE_RESTRICT_END
    }
    const Book b = build(blocks);
    EXPECT_EQ(b.sheets.size(), count);
    // The last block holds "=(count - 1)+1", so its first cell shows the count.
    EXPECT_EQ(value(b, count - 1, 1, 1), std::to_string(count));
    EXPECT_EQ(b.sheets[2].id, "_sheet3");
    // Naming comes before file loading, so the first duplicate id is warned about ahead of the
    // files that lack a folder.
    EXPECT_EQ(b.warnings[0], "sheet id `sheet_1` is used twice; the second is ignored");
    return b.workbook.work();
  };
  const uint64_t small = work_for(1000);
  const uint64_t large = work_for(4000);
  // Four times the blocks may cost less than six times the work; quadratic growth would come to
  // about sixteen times.
  EXPECT_LT(large, small * 6) << small << " -> " << large;
}

TEST(Book, ComputesAcrossBlocksWithRowsAndWidth) {
  // The second body's middle line is a lone comma: two empty fields that still count as a row. Its
  // last line shows that "'=x" and "-abc" arrive as text.
  const Book b = build({{"a,b\nx\n", "Sales"}, {"=Sales!A1&\"!\",=1+2\n,\n'=x,-abc\n", std::nullopt}});
  ASSERT_TRUE(b.warnings.empty()) << b.warnings[0];
  EXPECT_EQ(b.sheets[0].rows, 2u);
  EXPECT_EQ(b.sheets[0].width, 2u);
  EXPECT_EQ(b.sheets[1].rows, 3u);
  EXPECT_EQ(value(b, 1, 1, 1), "a!");
  EXPECT_EQ(value(b, 1, 1, 2), "3");
  EXPECT_EQ(value(b, 1, 3, 1), "=x");
  EXPECT_EQ(value(b, 1, 3, 2), "-abc");
}

// An input the engine refuses leaves the cell empty and says where.
TEST(Book, RefusedInputBecomesAWarning) {
  const Book b = build({{"1,=1+\n", "S"}});
  ASSERT_EQ(b.warnings.size(), 1u);
  EXPECT_THAT(b.warnings[0], testing::StartsWith("S!B1: "));
  EXPECT_GT(b.warnings[0].size(), 6u);
  EXPECT_EQ(value(b, 0, 1, 1), "1");
  // The refused formula leaves no value, but its field still counts in the width checked below.
  EXPECT_EQ(value(b, 0, 1, 2), "<none>");
  EXPECT_EQ(b.sheets[0].width, 2u);
}

// CSV references load each distinct name once, as "_fileN" in order of first use.
TEST(Book, LoadsReferencedCsvFiles) {
  base::TempDir t;
  t.write("data.csv", "x,1\ny,2\nz,3\n");
  // Differs from the file above by letter case only, so the test needs a file system that keeps
  // the two apart.
  t.write("Data.csv", "5\n");
  t.write("bad.csv", "\"open\n");
  const Book b =
      build({{"=SUM([data.csv]!B1:B3),=[Data.csv]!A1,=[data.csv]!A1\n=[bad.csv]!A1,=[nope.csv]!A1\n", "S"}}, t.path());
  // The files that fail get no sheet, and the repeated data.csv gets no second one.
  EXPECT_THAT(ids(b), ElementsAre("S", "_file1", "_file2"));
  EXPECT_EQ(b.sheets[1].source, SheetSource::from_file("data.csv"));
  EXPECT_EQ(b.sheets[1].rows, 3u);
  EXPECT_EQ(b.sheets[1].width, 2u);
  // The second column of data.csv adds up to 1 + 2 + 3.
  EXPECT_EQ(value(b, 0, 1, 1), "6");
  EXPECT_EQ(value(b, 0, 1, 2), "5");
  EXPECT_EQ(value(b, 0, 1, 3), "x");
  // The unusable file was replaced by "_missing", a sheet that doesn't exist.
  EXPECT_EQ(value(b, 0, 2, 1), "#REF!");
  ASSERT_EQ(b.warnings.size(), 2u);
  EXPECT_THAT(b.warnings[0], testing::StartsWith("[bad.csv]: "));
  EXPECT_EQ(b.warnings[1], "[nope.csv]: No such file or directory");
}

TEST(Book, RefusesCsvNamesOutsideTheFolder) {
  base::TempDir outside;
  outside.write("secret.csv", "1\n");
  base::TempDir t;
  t.write("notes/ok.csv", "1\n");
  // The link's name passes the name check and it sits in the right folder; only its resolved
  // target shows that it leads outside.
  ASSERT_EQ(::symlink(outside.file("secret.csv").c_str(), t.file("notes/link.csv").c_str()), 0);
  // A file just over the limit is refused without being read whole.
  const std::string big = t.write("notes/big.csv", std::string(kCsvLimit + 1, '1'));
  // Makes a directory whose name ends in ".csv", which passes the checks on name and place and
  // fails when read.
  t.write("notes/folder.csv/inside", "1\n");
  const std::string only = "only .csv files in the document's folder can be referenced";
  struct Case {
    std::string name;
    std::string warning;  // empty: loads
  };
  // The five cases that expect `only` fail on the name alone, so none of those files has to exist.
  const std::vector<Case> cases = {
      {"ok.csv", ""},
      {"../ok.csv", only},
      {".hidden.csv", only},
      {"a.txt", only},
      {"", only},
      {"sub\\a.csv", only},
      {"link.csv", "the file lies outside the document's folder"},
      {"big.csv", "the file is larger than 8 MiB"},
      {"folder.csv", "Is a directory"},  // the system's own error for reading a folder
  };
  for (const Case& c : cases) {
    const Book b = build({{"=[" + c.name + "]!A1\n", std::nullopt}}, t.file("notes"));
    if (c.warning.empty()) {
      EXPECT_TRUE(b.warnings.empty()) << c.name;
      EXPECT_EQ(value(b, 0, 1, 1), "1");
      continue;
    }
    EXPECT_THAT(b.warnings, ElementsAre("[" + c.name + "]: " + c.warning)) << c.name;
    // A refused file adds no sheet; just the block's own remains.
    EXPECT_EQ(b.sheets.size(), 1u);
    EXPECT_EQ(value(b, 0, 1, 1), "#REF!") << c.name;
  }
  // The name is valid and the file exists elsewhere, but with no folder given there is nowhere to
  // look it up.
  const Book none = build({{"=[ok.csv]!A1\n", std::nullopt}}, std::nullopt);
  EXPECT_THAT(none.warnings, ElementsAre("[ok.csv]: the document has no folder"));
}

}  // namespace
}  // namespace pennet_sheets
