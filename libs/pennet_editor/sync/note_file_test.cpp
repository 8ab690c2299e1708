// The file-system halves of naming a note: free names, names taken at the last moment, permissions, and
// nothing half-made left behind.
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/fs.h"
#include "base/temp_dir.h"
#include "base/test_files.h"
#include "pennet_editor/sync.h"

namespace pennet_editor::sync {
namespace {

using base::test_files::contents;
using base::test_files::names;

// The note goes to the first free name, into folders made on the way, with 0666 less the umask.
TEST(MakeNoteFile, FreeNameInNewFolders) {
  base::TempDir dir;
  const std::string folder = dir.file("a/b");
  const mode_t old_umask = ::umask(022);
  auto first = make_note_file(folder, "plans", "# Plans\n");
  auto second = make_note_file(folder, "plans", "# Plans\nagain\n");
  ::umask(old_umask);
  ASSERT_TRUE(first) << first.error().to_string();
  ASSERT_TRUE(second) << second.error().to_string();
  EXPECT_EQ(*first, folder + "/plans.md");
  EXPECT_EQ(*second, folder + "/plans-2.md");
  EXPECT_EQ(contents(*first), "# Plans\n");
  EXPECT_EQ(contents(*second), "# Plans\nagain\n");
  EXPECT_EQ(base::fs::metadata(*first)->mode, 0644u);
  EXPECT_EQ(names(folder), (std::vector<std::string>{"plans-2.md", "plans.md"}));
}

// A file made at the chosen name just before the move stays as it is; the note takes the next name. The
// same holds for renames.
TEST(MakeNoteFile, NameTakenAtTheLastMoment) {
  base::TempDir dir;
  // Another program takes the first name chosen, once.
  auto take_once = [&dir](std::string text) {
    return [&dir, text, done = false](const std::string& target) mutable {
      if (!std::exchange(done, true)) dir.write(base::fs::file_name(target), text);
    };
  };
  auto made = make_note_file(dir.path(), "plans", "mine\n", take_once("theirs\n"));
  ASSERT_TRUE(made);
  EXPECT_EQ(*made, dir.file("plans-2.md"));
  EXPECT_EQ(contents(dir.file("plans.md")), "theirs\n");
  EXPECT_EQ(contents(*made), "mine\n");

  auto renamed = rename_after(*made, "ideas", take_once("other\n"));
  ASSERT_TRUE(renamed);
  EXPECT_EQ(*renamed, dir.file("ideas-2.md"));
  EXPECT_EQ(contents(dir.file("ideas.md")), "other\n");
  EXPECT_EQ(contents(*renamed), "mine\n");
  EXPECT_EQ(names(dir.path()), (std::vector<std::string>{"ideas-2.md", "ideas.md", "plans.md"}));
}

// A note already named by its slug stays where it is; one whose slug's name is taken by another note gets
// the next free one.
TEST(RenameAfter, Cases) {
  base::TempDir dir;
  const std::string plans = dir.write("plans.md", "p\n");
  const std::string other = dir.write("other.md", "o\n");
  EXPECT_EQ(rename_after(plans, "plans"), plans);
  EXPECT_EQ(rename_after(other, "plans"), dir.file("plans-2.md"));
  EXPECT_EQ(contents(plans), "p\n");
  EXPECT_EQ(rename_after(dir.file("plans-2.md"), "plans"), dir.file("plans-2.md"));
  EXPECT_FALSE(rename_after(dir.file("missing.md"), "x"));
}

// A folder that cannot be made fails without leaving anything.
TEST(MakeNoteFile, FolderBlockedByAFile) {
  base::TempDir dir;
  dir.write("blocked", "");
  auto made = make_note_file(dir.file("blocked/sub"), "n", "text\n");
  ASSERT_FALSE(made);
  EXPECT_EQ(names(dir.path()), (std::vector<std::string>{"blocked"}));
}

}  // namespace
}  // namespace pennet_editor::sync
