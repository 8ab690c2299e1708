#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/fs.h"
#include "base/scoped_env.h"
#include "base/temp_dir.h"
#include "pennet_editor/session.h"

namespace pennet_editor {
namespace {

using base::ScopedEnv;
using base::TempDir;

// A home folder and a support folder of their own, and a PATH holding only a folder for a fake pgrep.
class NotesFolder : public ::testing::Test {
 protected:
  TempDir home;
  TempDir support;
  TempDir bin;
  ScopedEnv env{{"HOME", home.path()}, {"PENNET_HOME", support.path()}, {"PATH", bin.path()}};
  std::string fresh = home.file("Documents/Pennet");
  std::string old = home.file("Documents/Kallo");

  void make_dir(const std::string& path) { ASSERT_TRUE(base::fs::create_dirs(path)); }

  void fake_pgrep(int status) {
    std::string path = bin.write("pgrep", "#!/bin/sh\n[ \"$1\" = -x ] && [ \"$2\" = kallo ] && echo 4242\nexit " +
                                              std::to_string(status) + "\n");
    ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
  }
};

TEST_F(NotesFolder, DefaultNotes) {
  // Neither folder: the new one, not created.
  EXPECT_EQ(session::default_notes(), fresh);
  EXPECT_FALSE(base::fs::exists(fresh));
  // Only the old folder.
  make_dir(old);
  EXPECT_EQ(session::default_notes(), old);
  // Both: the new one.
  make_dir(fresh);
  EXPECT_EQ(session::default_notes(), fresh);
}

TEST_F(NotesFolder, DefaultNotesWithFilesInTheWay) {
  // A plain file where the new folder would be is returned as it is.
  home.write("Documents/Pennet", "x");
  make_dir(old);
  EXPECT_EQ(session::default_notes(), fresh);
}

TEST_F(NotesFolder, OldNotesAsAFileIsNoFolder) {
  home.write("Documents/Kallo", "x");
  EXPECT_EQ(session::default_notes(), fresh);
  Session s;
  EXPECT_EQ(s.migrate_notes(), std::nullopt);
  EXPECT_FALSE(base::fs::exists(fresh));
}

TEST(NotesFolderNoHome, NothingWithoutHome) {
  ScopedEnv env({{"HOME", std::nullopt}});
  EXPECT_EQ(session::default_notes(), std::nullopt);
  Session s;
  EXPECT_EQ(s.migrate_notes(), std::nullopt);
}

// pgrep's status tells whether the older application runs; a pgrep that is missing counts as "not".
TEST_F(NotesFolder, OldAppRunning) {
  EXPECT_FALSE(session::old_app_running());
  fake_pgrep(0);
  EXPECT_TRUE(session::old_app_running());
  fake_pgrep(1);
  EXPECT_FALSE(session::old_app_running());
}

// The migration moves Kallo to Pennet, and the working set (stored under the canonical documents folder)
// and the seen copies follow the notes.
TEST_F(NotesFolder, MigrationMovesNotesAndWorkingSet) {
  const std::string a = home.write("Documents/Kallo/a.md", "# A\n");
  const std::string docs = base::fs::canonical(home.file("Documents")).value();
  const std::string old_a = docs + "/Kallo/a.md";
  const std::string new_a = docs + "/Pennet/a.md";

  Session s;
  s.recent_files = {old_a};
  s.recent_folders = {docs + "/Kallo"};
  s.places.emplace(old_a, Place{3, 0, 1.5f, 99});
  s.windows = {WindowState{docs + "/Kallo", old_a, true}};
  session::keep_seen(old_a, "# A\n");

  auto moved = s.migrate_notes();
  ASSERT_TRUE(moved);
  EXPECT_EQ(*moved, std::pair(old, fresh));
  EXPECT_FALSE(base::fs::exists(old));
  EXPECT_TRUE(base::fs::exists(fresh + "/a.md"));

  EXPECT_EQ(s.recent_files, std::vector<std::string>{new_a});
  EXPECT_EQ(s.recent_folders, std::vector<std::string>{docs + "/Pennet"});
  ASSERT_EQ(s.places.count(new_a), 1u);
  EXPECT_EQ(s.places.at(new_a).caret, 3u);
  EXPECT_EQ(s.windows[0], (WindowState{docs + "/Pennet", new_a, true}));
  EXPECT_EQ(session::last_seen(new_a), "# A\n");
  EXPECT_EQ(session::last_seen(old_a), std::nullopt);

  // A later start finds nothing to move.
  EXPECT_EQ(s.migrate_notes(), std::nullopt);
}

// Nothing moves when the user chose a notes folder, or when a Pennet folder exists already.
TEST_F(NotesFolder, MigrationLeavesWhatItMustNotTouch) {
  make_dir(old);
  Session chosen;
  chosen.notes = home.file("Elsewhere");
  EXPECT_EQ(chosen.migrate_notes(), std::nullopt);
  EXPECT_TRUE(base::fs::is_dir(old));
  EXPECT_FALSE(base::fs::exists(fresh));

  home.write("Documents/Pennet/mine.md", "mine");
  Session s;
  s.recent_files = {old + "/a.md"};
  EXPECT_EQ(s.migrate_notes(), std::nullopt);
  EXPECT_TRUE(base::fs::is_dir(old));
  EXPECT_EQ(s.recent_files, std::vector<std::string>{old + "/a.md"});
  EXPECT_EQ(session::default_notes(), fresh);
}

}  // namespace
}  // namespace pennet_editor
