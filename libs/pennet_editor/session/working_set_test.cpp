/*
 * Checks how a session keeps its remembered paths right: recent files and folders, caret places,
 * windows and the seen copies kept on disk. Two free functions are tried first on tables of cases,
 * then Session's own methods run on lists filled by hand. Paths such as /n/old are mostly plain
 * strings that no test creates; LastIn makes real files in a temporary directory, and the
 * WorkingSetFiles fixture writes seen copies under a temporary PENNET_HOME. Each test builds its
 * own state, so they can run in any order.
 */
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
using List = std::vector<std::string>;

// Counts down so that the front is the newest entry, as in the recent lists: numbered(3, "/n/")
// gives /n/3, /n/2, /n/1, and the back is the oldest.
std::vector<std::string> numbered(int n, const std::string& prefix) {
  List out;
  for (int i = n; i >= 1; --i) out.push_back(prefix + std::to_string(i));
  return out;
}

// Remembering moves an equal entry (compared by components) to the front and keeps at most `cap`.
TEST(WorkingSet, RememberRecent) {
  struct Case {
    std::string name;
    List list;
    std::string path;
    size_t cap;
    List want;
  };
  // This list already stands at the cap of 60, so the new entry must push out /n/1 at the back and
  // leave the size at 60.
  List sixty = numbered(60, "/n/");
  List sixty_after = sixty;
  sixty_after.pop_back();
  sixty_after.insert(sixty_after.begin(), "/n/new");
  List twelve = numbered(12, "/f");
  List twelve_after = twelve;
  twelve_after.pop_back();
  twelve_after.insert(twelve_after.begin(), "/f13");
  for (const Case& c : std::vector<Case>{
           {"new entry", {"/a"}, "/b", 60, {"/b", "/a"}},
           {"third moves to front", {"/a", "/b", "/c", "/d"}, "/c", 60, {"/c", "/a", "/b", "/d"}},
           {"other spelling replaces", {"/n/a.md", "/n/b.md"}, "/n//a.md", 60, {"/n//a.md", "/n/b.md"}},
           {"61st note drops the oldest", sixty, "/n/new", 60, sixty_after},
           {"13th folder drops the oldest", twelve, "/f13", 12, twelve_after},
       }) {
    // The cases are const and remember_recent edits its list in place, so it works on a copy.
    List list = c.list;
    session::remember_recent(list, c.path, c.cap);
    EXPECT_EQ(list, c.want) << c.name;
  }
}

// The prefix has to match whole components: /n/older.md shares the letters of /n/old but not the
// component, so it comes back unchanged. A path that does match also loses doubled slashes, "."
// parts and a trailing slash.
TEST(WorkingSet, Reroot) {
  struct Case {
    std::string path;
    std::string want;
  };
  for (const Case& c : std::vector<Case>{
           {"/n/old", "/n/new"},
           {"/n/old/", "/n/new"},
           {"/n/old/x.md", "/n/new/x.md"},
           {"/n//old/./sub//x.md", "/n/new/sub/x.md"},
           {"/n/older.md", "/n/older.md"},
           {"/n/ol", "/n/ol"},
           {"/m/old/x.md", "/m/old/x.md"},
       }) {
    EXPECT_EQ(session::reroot(c.path, "/n/old", "/n/new"), c.want) << c.path;
  }
}

class WorkingSetFiles : public ::testing::Test {
 protected:
  TempDir support;
  // Needs support's path, so it must stay declared after support; members are built in declaration
  // order and destroyed in reverse.
  ScopedEnv env{{"PENNET_HOME", support.path()}};
  // last_seen takes no directory, so this has to be the folder it finds through PENNET_HOME.
  std::string seen = support.file("seen");

  // A failed ASSERT here leaves only this helper, not the calling test, and it needs the void
  // return type.
  void write_seen(const std::string& note, const std::string& text) {
    ASSERT_TRUE(base::fs::create_dirs(seen));
    ASSERT_TRUE(base::fs::atomic_write(session::seen_path(seen, note), text));
  }
};

// A move follows the note or folder through both lists, places, windows and seen copies; a sibling whose
// name merely starts the same is untouched, and so is the chosen notes folder.
TEST_F(WorkingSetFiles, MovedFolder) {
  Session s;
  s.recent_files = {"/n/old/x.md", "/n/older.md", "/n/old"};
  s.recent_folders = {"/n/old", "/n/old/sub", "/n"};
  // The differing carets, 1 and 2, show later which place ended up under which path.
  s.places.emplace("/n/old/x.md", Place{1, 0, 0.0f, 10});
  s.places.emplace("/n/older.md", Place{2, 0, 0.0f, 20});
  s.windows = {WindowState{"/n/old", "/n/old/x.md", true}, WindowState{"/n", "/n/older.md", false}};
  s.notes = "/n/old";
  write_seen("/n/old/x.md", "x seen");
  write_seen("/n/old", "folder seen");

  s.moved("/n/old", "/n/new");

  EXPECT_EQ(s.recent_files, (List{"/n/new/x.md", "/n/older.md", "/n/new"}));
  EXPECT_EQ(s.recent_folders, (List{"/n/new", "/n/new/sub", "/n"}));
  ASSERT_EQ(s.places.size(), 2u);
  EXPECT_EQ(s.places.at("/n/new/x.md").caret, 1u);
  EXPECT_EQ(s.places.at("/n/older.md").caret, 2u);
  EXPECT_EQ(s.places.count("/n/old/x.md"), 0u);
  EXPECT_EQ(s.windows[0], (WindowState{"/n/new", "/n/new/x.md", true}));
  EXPECT_EQ(s.windows[1], (WindowState{"/n", "/n/older.md", false}));
  EXPECT_EQ(s.notes, "/n/old");

  EXPECT_EQ(session::last_seen("/n/new/x.md"), "x seen");
  // The seen copy is moved rather than duplicated, so nothing is left under the old path.
  EXPECT_EQ(session::last_seen("/n/old/x.md"), std::nullopt);
  EXPECT_EQ(session::last_seen("/n/new"), "folder seen");
}

// A note moved onto a path that had a place of its own keeps the moved note's place, and its seen copy.
TEST_F(WorkingSetFiles, MovedNoteReplacesTarget) {
  Session s;
  s.places.emplace("/n/a.md", Place{5, 0, 0.0f, 0});
  // Stored under another spelling of the target, so the move must find it by components; comparing
  // the text of the one remaining key shows that the stale spelling went too.
  s.places.emplace("/n//b.md", Place{9, 0, 0.0f, 0});
  write_seen("/n/a.md", "a text");
  write_seen("/n/b.md", "b text");

  s.moved("/n/a.md", "/n/b.md");

  ASSERT_EQ(s.places.size(), 1u);
  EXPECT_EQ(s.places.begin()->first, "/n/b.md");
  EXPECT_EQ(s.places.begin()->second.caret, 5u);
  EXPECT_EQ(session::last_seen("/n/b.md"), "a text");
  EXPECT_EQ(session::last_seen("/n/a.md"), std::nullopt);
}

TEST(WorkingSet, Removed) {
  Session s;
  s.recent_files = {"/n/f/x.md", "/n/fx.md", "/n/f", "/m/a.md"};
  s.recent_folders = {"/n/f", "/n/f/sub", "/n"};
  s.places.emplace("/n/f/x.md", Place{});
  s.places.emplace("/n/fx.md", Place{});
  s.windows = {WindowState{"/n/f", "/n/f/x.md", true}};
  s.notes = "/n/f";

  s.removed("/n/f/");

  EXPECT_EQ(s.recent_files, (List{"/n/fx.md", "/m/a.md"}));
  EXPECT_EQ(s.recent_folders, (List{"/n"}));
  ASSERT_EQ(s.places.size(), 1u);
  EXPECT_EQ(s.places.count("/n/fx.md"), 1u);
  // The store rewrites windows from its live ones; the notes folder and seen copies stay.
  EXPECT_EQ(s.windows.size(), 1u);
  EXPECT_EQ(s.notes, "/n/f");
}

// last_in walks from the newest entry and takes the first regular file under the folder.
TEST(WorkingSet, LastIn) {
  TempDir dir;
  const std::string n = dir.file("n");
  const std::string kept = dir.write("n/kept.md", "k");
  const std::string older = dir.write("n/older.md", "o");
  // This path exists and ends in .md but is a directory, so a mere existence check would wrongly
  // accept it.
  ASSERT_TRUE(base::fs::create_dirs(n + "/now-a-folder.md"));
  const std::string outside = dir.write("m/out.md", "x");

  Session s;
  // Newest first, each of the first three fails for a different reason: outside the folder,
  // missing, a directory. Both kept and older would qualify, so getting kept proves the order.
  s.recent_files = {outside, n + "/deleted.md", n + "/now-a-folder.md", kept, older};
  EXPECT_EQ(s.last_in(n), kept);
  EXPECT_EQ(s.last_in(n + "/"), kept);

  s.recent_files = {n + "/deleted.md"};
  EXPECT_EQ(s.last_in(n), std::nullopt);
}

// A note counts as changed when its file is more than one second newer than the time it was last seen.
TEST(WorkingSet, ChangedSinceSeen) {
  Session s;
  // The last field is in milliseconds: 5'000 plus the one second of slack is 6'000, so a file time
  // of exactly 6 s is unchanged and 6.001 s is changed. A further 999'999 ns is less than a whole
  // millisecond and doesn't count.
  s.places.emplace("/n/a.md", Place{0, 0, 0.0f, 5'000});
  // Adding the slack to this value must not wrap round to a small number, nor may INT64_MAX
  // seconds overflow when turned into milliseconds.
  s.places.emplace("/n/max.md", Place{0, 0, 0.0f, UINT64_MAX});
  struct Case {
    std::string path;
    std::optional<pennet_doc::FileTime> modified;
    bool want;
  };
  // Without a file time or a remembered place there is nothing to compare, so the answer is false.
  // A time before 1970 must not become a huge unsigned number and look newer.
  for (const Case& c : std::vector<Case>{
           {"/n/a.md", pennet_doc::FileTime{6, 0}, false},
           {"/n/a.md", pennet_doc::FileTime{6, 1'000'000}, true},
           {"/n/a.md", pennet_doc::FileTime{6, 999'999}, false},
           {"/n//a.md", pennet_doc::FileTime{100, 0}, true},
           {"/n/a.md", std::nullopt, false},
           {"/n/a.md", pennet_doc::FileTime{-100, 0}, false},
           {"/n/never.md", pennet_doc::FileTime{1'000'000'000, 0}, false},
           {"/n/max.md", pennet_doc::FileTime{INT64_MAX, 0}, false},
       }) {
    EXPECT_EQ(s.changed_since_seen(c.path, c.modified), c.want)
        << c.path << " " << (c.modified ? c.modified->sec : -1) << "." << (c.modified ? c.modified->nsec : 0);
  }
  EXPECT_FALSE(Session{}.changed_since_seen("/n/a.md", pennet_doc::FileTime{100, 0}));
}

}  // namespace
}  // namespace pennet_editor
