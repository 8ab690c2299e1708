// `pennet sheet` end to end: the printed sheets, warnings, every error and exit status, and the note's
// file after `sheet set`.
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/temp_dir.h"
#include "run.h"

namespace {

using e2e::read;

const std::string kFixtures = std::string(PENNET_FIXTURES) + "/sheets";

struct Note {
  base::TempDir dir;
  std::string path;
  explicit Note(const std::string& name = "Trip.md") {
    path = dir.write(name, read(kFixtures + "/" + name));
    dir.write("meals.csv", read(kFixtures + "/meals.csv"));
  }
};

e2e::Outcome sheet(const std::vector<std::string>& args, const std::string& home) {
  std::vector<std::string> argv = {PENNET_BIN, "sheet"};
  argv.insert(argv.end(), args.begin(), args.end());
  return e2e::run(argv, {{"PENNET_HOME", home}});
}

struct Stamp {
  int64_t sec = 0, nsec = 0;
  bool operator==(const Stamp&) const = default;
};
Stamp stamp(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return {st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

TEST(SheetCommand, PrintsEverySheetBlockAfterTheWarnings) {
  Note note;
  const e2e::Outcome o = sheet({note.path}, note.dir.file("home"));
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, read(kFixtures + "/Trip.out"));
  EXPECT_EQ(o.err, read(kFixtures + "/Trip.err"));
  // Both streams into one file: every warning comes before the first sheet.
  const e2e::Outcome both = e2e::run({"/bin/sh", "-c", std::string(PENNET_BIN) + " sheet \"$0\" 2>&1", note.path},
                                     {{"PENNET_HOME", note.dir.file("home")}});
  EXPECT_EQ(both.out, read(kFixtures + "/Trip.err") + read(kFixtures + "/Trip.out"));
}

// The example note the README starts with computes cleanly.
TEST(SheetCommand, ExampleBudgetNote) {
  base::TempDir t;
  const e2e::Outcome o = sheet({std::string(PENNET_SOURCE_DIR) + "/examples/notes/Budget.md"}, t.path());
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out, read(kFixtures + "/Budget.out"));
}

TEST(SheetCommand, NoteWithoutSheetsPrintsNothing) {
  Note note("Plain.md");
  const e2e::Outcome o = sheet({note.path}, note.dir.file("home"));
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "");
}

// Checks run in order: the "!", the cell, the sheet, the sheet's source; none of them touches the note.
TEST(SheetCommand, FailuresExitOneAndLeaveTheNote) {
  struct Case {
    std::vector<std::string> args;  // "{}" stands for the note's path
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"set", "{}", "B2", "1"}, "pennet: name the sheet: `id!A1`\n"},
      {{"set", "{}", "Sales!B0", "1"}, "pennet: `B0` is not a cell\n"},
      {{"set", "{}", "Nope!A1", "1"}, "pennet: no sheet block `Nope`\n"},
      {{"set", "{}", "_file1!A1", "1"}, "pennet: meals.csv is read-only here\n"},
      {{"set", "{}", "Sales!A1", "two\nlines"}, "pennet: a cell value cannot hold a line break\n"},
      {{"set", "{}", "Sales!A1", "caf\xE9"}, "pennet: a cell value must be UTF-8 text\n"},
  };
  for (const Case& c : cases) {
    Note note;
    const std::string before = read(note.path);
    const Stamp mtime = stamp(note.path);
    std::vector<std::string> args = c.args;
    for (std::string& a : args) {
      if (a == "{}") a = note.path;
    }
    const e2e::Outcome o = sheet(args, note.dir.file("home"));
    EXPECT_EQ(o.status, 1) << c.args[2];
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(read(note.path), before);
    EXPECT_EQ(stamp(note.path), mtime);
  }
  // A note that cannot be read: the cause is the system's own error.
  base::TempDir t;
  ASSERT_EQ(::mkdir(t.file("folder.md").c_str(), 0755), 0);
  const std::string kMissing = "pennet: Cannot locate this file: No such file or directory\n";
  const std::string kFolder = "pennet: Could not read this UTF-8 document: Is a directory\n";
  const std::vector<std::pair<std::vector<std::string>, std::string>> unreadable = {
      {{t.file("missing.md")}, kMissing},
      {{"set"}, kMissing},
      {{"set", t.file("missing.md"), "A!A1", "1"}, kMissing},
      {{t.file("folder.md")}, kFolder},
      {{"set", t.file("folder.md"), "A!A1", "1"}, kFolder},
  };
  for (const auto& [args, err] : unreadable) {
    const e2e::Outcome o = sheet(args, t.file("home"));
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, err);
  }
}

// One field changes in the file, and the printed values are those of the saved note.
TEST(SheetCommand, SetChangesOneFieldSavesAndPrints) {
  struct Case {
    std::string target, value;
    std::string from, to;  // the note's text before and after, around the change
    std::string printed;   // a line the new output holds
  };
  const std::vector<Case> cases = {
      {"SALES!$B$2", "5", "Train,2,48.5", "Train,5,48.5", "Total\t\t\t527.5\n"},
      {"_sheet2!B2", "=1+1", "> Lunch,=[meals.csv]!B1\n", "> Lunch,=1+1\n", "Lunch\t2\n"},
      {"Sales!E4", "note, with comma", "Total,,,=SUM(D2:D3)\n", "Total,,,=SUM(D2:D3),\"note, with comma\"\n",
       "Total\t\t\t382\tnote, with comma\n"},
      {"_sheet2!A7", "x", "> Missing,=[gone.csv]!A1\n", "> Missing,=[gone.csv]!A1\n>\n> x\n", "\nx\t\n"},
      {"_sheet3!A1", "", "\"a, b\"\n", "\n", "## _sheet3\n\n"},
  };
  for (const Case& c : cases) {
    Note note;
    const std::string before = read(note.path);
    const e2e::Outcome o = sheet({"set", note.path, c.target, c.value}, note.dir.file("home"));
    EXPECT_EQ(o.status, 0) << c.target << o.err;
    std::string expected = before;
    const size_t at = expected.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.from;
    expected.replace(at, c.from.size(), c.to);
    EXPECT_EQ(read(note.path), expected) << c.target;
    EXPECT_EQ(o.err, read(kFixtures + "/Trip.err")) << c.target;
    EXPECT_THAT(o.out, testing::HasSubstr(c.printed)) << c.target;
  }
}

TEST(SheetCommand, SetToTheHeldValueLeavesTheFile) {
  Note note;
  const std::string before = read(note.path);
  const Stamp mtime = stamp(note.path);
  for (const std::string target : {"Sales!B2", "_sheet3!A1"}) {
    const std::string value = target == "Sales!B2" ? "2" : "a, b";
    const e2e::Outcome o = sheet({"set", note.path, target, value}, note.dir.file("home"));
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "pennet: " + target + " already holds that\n" + read(kFixtures + "/Trip.err"));
    EXPECT_EQ(o.out, read(kFixtures + "/Trip.out"));
  }
  EXPECT_EQ(read(note.path), before);
  EXPECT_EQ(stamp(note.path), mtime);
}

// Output that cannot be written is a failure: "pennet: " and the system's error after the usual lines on
// standard error, status 1. A set has saved the note by then; it stays saved.
TEST(SheetCommand, UnwritableOutputFailsWithTheSystemError) {
  const std::string kFull = "pennet: No space left on device\n";
  Note note;
  const e2e::Outcome printed =
      e2e::run({PENNET_BIN, "sheet", note.path}, {{"PENNET_HOME", note.dir.file("home")}}, false, "/dev/full");
  EXPECT_EQ(printed.status, 1);
  EXPECT_EQ(printed.err, read(kFixtures + "/Trip.err") + kFull);

  const e2e::Outcome set = e2e::run({PENNET_BIN, "sheet", "set", note.path, "Sales!B3", "4"},
                                    {{"PENNET_HOME", note.dir.file("home")}}, false, "/dev/full");
  EXPECT_EQ(set.status, 1);
  EXPECT_EQ(set.err, read(kFixtures + "/Trip.err") + kFull);
  EXPECT_THAT(read(note.path), testing::HasSubstr("Hotel,4,95"));

  // A note without sheets prints nothing, so nothing fails.
  Note plain("Plain.md");
  const e2e::Outcome nothing =
      e2e::run({PENNET_BIN, "sheet", plain.path}, {{"PENNET_HOME", plain.dir.file("home")}}, false, "/dev/full");
  EXPECT_EQ(nothing.status, 0);
  EXPECT_EQ(nothing.err, "");
}

// Through a link in another folder: the CSV file is found beside the real note, which is the one saved.
TEST(SheetCommand, LinkedNoteIsReadAndSavedWhereItResolves) {
  Note note;
  base::TempDir elsewhere;
  const std::string link = elsewhere.file("Trip.md");
  ASSERT_EQ(::symlink(note.path.c_str(), link.c_str()), 0);
  const e2e::Outcome printed = sheet({link}, elsewhere.file("home"));
  EXPECT_EQ(printed.out, read(kFixtures + "/Trip.out"));
  EXPECT_EQ(printed.err, read(kFixtures + "/Trip.err"));

  const e2e::Outcome set = sheet({"set", link, "Sales!B3", "4"}, elsewhere.file("home"));
  EXPECT_EQ(set.status, 0) << set.err;
  struct stat st {};
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_THAT(read(note.path), testing::HasSubstr("Hotel,4,95"));
  EXPECT_THAT(set.out, testing::HasSubstr("Total\t\t\t477\n"));
}

}  // namespace
