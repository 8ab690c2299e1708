#include "pennet_doc/draft.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/fs.h"
#include "base/log_capture.h"
#include "base/scoped_env.h"
#include "base/temp_dir.h"
#include "pennet_doc/file.h"

namespace pennet_doc::draft {
namespace {

using base::ScopedEnv;
using base::TempDir;

std::string contents(const std::string& path) {
  auto data = base::fs::read_file(path, 1 << 20);
  return data ? *data : "<unreadable>";
}

TEST(DraftPath, StemAndHash) {
  EXPECT_EQ(draft_path("/d", "a"), "/d/a-af63dc4c8601ec8c.json");
  struct Case {
    std::string note;
    std::string stem;
  };
  for (const Case& c : std::vector<Case>{
           {"/n/My Note.md", "MyNote"},
           {"/n/Überblick 2.md", "Überblick2"},
           {"/n/archive.tar.md", "archivetar"},
           {"/n/.hidden.md", "hidden"},
           {"/n/!!!.md", ""},
           {"/n/plain", "plain"},
           {"/n/a.md/", "a"},
           {"/n/..", ""},
           {"/", ""},
           // Dropped characters do not count toward the 32 kept.
           {"/n/" + std::string(20, 'a') + "-_-" + std::string(20, 'b') + ".md",
            std::string(20, 'a') + std::string(12, 'b')},
       }) {
    std::string name = base::fs::file_name(draft_path("/d", c.note));
    ASSERT_EQ(name.size(), c.stem.size() + 1 + 16 + 5) << c.note;
    EXPECT_EQ(name.substr(0, c.stem.size() + 1), c.stem + "-") << c.note;
    EXPECT_EQ(name.substr(name.size() - 5), ".json");
  }
  // The hash covers the whole path, so equal names in two folders do not meet.
  EXPECT_NE(draft_path("/d", "/x/n.md"), draft_path("/d", "/y/n.md"));
}

// The file format is exact: compact, keys in order, standard escapes, owner-only.
TEST(DraftFile, WriteReadAndRemove) {
  TempDir dir;
  std::string drafts = dir.file("deep/drafts");
  std::string note = "/notes/a \"q\".md";
  ASSERT_TRUE(write(drafts, note, "line\n\x01", "é\\/"));
  std::string path = draft_path(drafts, note);
  EXPECT_EQ(contents(path), R"({"version":1,"path":"/notes/a \"q\".md","base":"line\n\u0001","text":"é\\/"})");
  EXPECT_EQ(base::fs::metadata(path)->mode, 0600u);

  auto got = read(drafts, note);
  ASSERT_TRUE(got) << got.error().to_string();
  ASSERT_TRUE(got->has_value());
  EXPECT_EQ(**got, (Draft{1, note, "line\n\x01", "é\\/"}));

  // A second write replaces the first.
  ASSERT_TRUE(write(drafts, note, "b", "t2"));
  EXPECT_EQ((*read(drafts, note))->text, "t2");

  ASSERT_TRUE(remove(drafts, note));
  EXPECT_FALSE(base::fs::exists(path));
  auto none = read(drafts, note);
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());
  EXPECT_TRUE(remove(drafts, note)) << "removing a missing draft is no error";
}

TEST(DraftFile, ReadingIsLenientButChecksTheRecord) {
  TempDir dir;
  std::string note = "/notes/n.md";
  std::string path = draft_path(dir.path(), note);
  std::string unreadable = "the recovery draft " + path + " is unreadable; it was left in place";
  std::string foreign = "the recovery draft " + path + " is for something else; it was left in place";
  struct Case {
    std::string json;
    std::string error;  // empty: reads as text "t"
    std::string cause = "";
  };
  for (const Case& c : std::vector<Case>{
           {R"( { "text":"t", "extra":{"x":[1,null]}, "base":"b", "path":"/notes/n.md", "version":1 } )", ""},
           {R"({"version":1,"path":"/notes//./n.md","base":"b","text":"t"})", ""},
           {R"([1,"/notes/n.md","b","t"])", ""},
           {R"([1,"/notes/n.md","b"])", unreadable, "struct Draft with 4 elements"},
           {R"({"version":1,"path":"/notes/n.md","base":"b"})", unreadable, "text"},
           {R"({"version":1,"path":"/notes/n.md","base":"b","text":"t","text":"u"})", unreadable, "text"},
           {R"({"version":-1,"path":"/notes/n.md","base":"b","text":"t"})", unreadable, "u32"},
           {R"({"version":1,"path":"/notes/n.md","base":"b","text":5})", unreadable, "string"},
           {R"({"version":1,"path":"/notes/n.md","base":"b","text":"t"} x)", unreadable, "line 1"},
           {"", unreadable},
           {R"({"version":2,"path":"/notes/n.md","base":"b","text":"t"})", foreign},
           {R"({"version":1,"path":"/notes/other.md","base":"b","text":"t"})", foreign},
       }) {
    dir.write(base::fs::file_name(path), c.json);
    auto got = read(dir.path(), note);
    if (c.error.empty()) {
      ASSERT_TRUE(got) << c.json << ": " << got.error().to_string();
      ASSERT_TRUE(got->has_value());
      EXPECT_EQ((*got)->text, "t");
    } else {
      ASSERT_FALSE(got) << c.json;
      EXPECT_EQ(got.error().message(), c.error) << c.json;
      if (c.error == unreadable) {
        EXPECT_FALSE(got.error().causes().empty()) << c.json;
      }
      EXPECT_NE(got.error().causes_string().find(c.cause), std::string::npos) << got.error().to_string();
    }
    // Reading never touches the draft.
    EXPECT_EQ(contents(path), c.json);
  }
}

// A failed write leaves no temporary file and keeps nothing half-written.
TEST(DraftFile, FailedWriteLeavesNoTemporaryFile) {
  TempDir dir;
  // The draft's name is taken by a folder: the rename fails.
  std::string taken = draft_path(dir.path(), "/notes/n.md");
  dir.write(base::fs::file_name(taken) + "/keep", "x");
  EXPECT_FALSE(write(dir.path(), "/notes/n.md", "b", "t"));
  auto entries = base::fs::list_dir(dir.path());
  ASSERT_TRUE(entries);
  EXPECT_EQ(entries->size(), 1u);
}

// A note path that is not UTF-8 keeps its draft: the record holds the path readable and its bytes beside it,
// and reads back as that very path. Drafts without the bytes, as written before, read as ever.
TEST(DraftFile, PathThatIsNotUtf8RoundTrips) {
  TempDir dir;
  const std::string note = "/notes/bad\xffname.md";
  ASSERT_TRUE(write(dir.path(), note, "b", "t"));
  const std::string file = draft_path(dir.path(), note);
  EXPECT_EQ(base::fs::file_name(file).rfind("badname-", 0), 0u) << file;
  EXPECT_EQ(contents(file),
            "{\"version\":1,\"path\":\"/notes/bad\uFFFDname.md\",\"base\":\"b\",\"text\":\"t\","
            "\"path_bytes\":\"2f6e6f7465732f626164ff6e616d652e6d64\"}");
  auto back = read(dir.path(), note);
  ASSERT_TRUE(back) << back.error().to_string();
  ASSERT_TRUE(*back);
  EXPECT_EQ((*back)->path, note);
  EXPECT_EQ((*back)->text, "t");
  // Another path with the same readable form is another note.
  auto other = read(dir.path(), "/notes/bad\xfename.md");
  ASSERT_TRUE(other);
  EXPECT_FALSE(*other);

  ASSERT_TRUE(base::fs::atomic_write(file,
                                     "{\"version\":1,\"path\":\"/notes/bad\uFFFDname.md\",\"base\":\"b\","
                                     "\"text\":\"t\",\"path_bytes\":\"2g\"}"));
  auto bad = read(dir.path(), note);
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().to_string().find("is unreadable; it was left in place"), std::string::npos);
}

// A draft whose text (or base) is larger than a note can be opened is refused and left in place, as is a
// draft file too large to hold two such texts; one at the limit is taken.
TEST(DraftFile, LargerThanANoteIsRefused) {
  TempDir dir;
  const std::string note = "/notes/n.md";
  const std::string file = draft_path(dir.path(), note);
  struct Case {
    uint64_t text, base;
    bool taken;
  };
  for (const Case& c : std::vector<Case>{{file::kOpenLimit, file::kOpenLimit, true},
                                         {file::kOpenLimit + 1, 1, false},
                                         {1, file::kOpenLimit + 1, false}}) {
    SCOPED_TRACE(std::to_string(c.text) + "/" + std::to_string(c.base));
    ASSERT_TRUE(write(dir.path(), note, std::string(c.base, 'b'), std::string(c.text, 't')));
    auto got = read(dir.path(), note);
    EXPECT_EQ(bool(got), c.taken);
    if (!got) {
      EXPECT_EQ(got.error().to_string(),
                "the recovery draft " + file + " holds more than a note can (8 MiB); it was left in place");
    }
    EXPECT_TRUE(base::fs::exists(file));
  }
  ASSERT_TRUE(base::fs::atomic_write(file, std::string(2 * 6 * file::kOpenLimit + 8192, ' ')));
  auto got = read(dir.path(), note);
  ASSERT_FALSE(got);
  EXPECT_NE(got.error().to_string().find("holds more than a note can"), std::string::npos);
  EXPECT_TRUE(base::fs::exists(file));
}

// Once the draft is in place, a failing flush of the drafts folder is a warning in the log: the draft was
// written.
TEST(DraftFile, FolderFlushFailureAfterTheRenameIsAWarning) {
  TempDir dir;
  base::log::Capture log("base::fs");
  auto r = write(dir.path(), "/notes/n.md", "b", "t",
                 [](base::fs::WriteStage s) { return s == base::fs::WriteStage::FlushDir; });
  ASSERT_TRUE(r) << r.error().to_string();
  auto back = read(dir.path(), "/notes/n.md");
  ASSERT_TRUE(back && *back);
  EXPECT_EQ((*back)->text, "t");
  EXPECT_EQ(log.count("was replaced, but its folder was not flushed"), 1u) << log.text();
}

// A draft path taken by a symbolic link is replaced by the draft; the link's target is left as it was.
TEST(DraftFile, ReplacesASymbolicLink) {
  TempDir dir;
  std::string victim = dir.write("victim.conf", "keep");
  std::string drafts = dir.file("drafts");
  ASSERT_TRUE(base::fs::create_dirs(drafts));
  std::string file = draft_path(drafts, "/notes/n.md");
  ASSERT_EQ(::symlink("../victim.conf", file.c_str()), 0);
  ASSERT_TRUE(write(drafts, "/notes/n.md", "b", "t"));
  EXPECT_EQ(base::fs::symlink_metadata(file)->type, base::fs::FileType::Regular);
  EXPECT_EQ(contents(victim), "keep");
}

// The draft's text is ours and the disk text theirs: a clean merge takes both sides' changes, a clash
// keeps the draft's words in the text and offers the disk's in the conflict.
TEST(DraftRecover, MergesTheDraftIntoTheDiskText) {
  Recovery clean = recover(Draft{1, "/n.md", "a\nb\nc\n", "A\nb\nc\n"}, "a\nb\nC\n");
  EXPECT_EQ(clean.text, "A\nb\nC\n");
  EXPECT_EQ(clean.disk, "a\nb\nC\n");
  EXPECT_TRUE(clean.conflicts.empty());

  Recovery clash = recover(Draft{1, "/n.md", "x = 1\n", "x = 2\n"}, "x = 3\n");
  EXPECT_EQ(clash.text, "x = 2\n");
  EXPECT_EQ(clash.disk, "x = 3\n");
  ASSERT_EQ(clash.conflicts.size(), 1u);
  const Conflict& c = clash.conflicts[0];
  EXPECT_EQ(clash.text.substr(c.start, c.end - c.start), "2");
  EXPECT_EQ(c.theirs, "3");
  EXPECT_EQ(c.base, "1");
}

TEST(SupportFolder, ChoiceAndMigration) {
  TempDir dir;
  std::string data = dir.file("data");
  std::string fresh = data + "/Pennet";
  std::string old = data + "/Kallo";
  ScopedEnv env{{"XDG_DATA_HOME", data}, {"PENNET_HOME", std::nullopt}, {"PENNET_DRAFTS", std::nullopt}};

  // Nothing yet: the new folder, not created.
  EXPECT_EQ(app_dir(), fresh);
  EXPECT_EQ(migrate_app_dir(), std::nullopt);
  EXPECT_FALSE(base::fs::exists(fresh));

  // Only the old folder: it serves until the migration moves it.
  dir.write("data/Kallo/session.json", "{}");
  EXPECT_EQ(app_dir(), old);
  EXPECT_EQ(default_dir(), old + "/drafts");
  {
    ScopedEnv home{{"PENNET_HOME", dir.file("elsewhere")}};
    EXPECT_EQ(app_dir(), dir.file("elsewhere"));
    EXPECT_EQ(migrate_app_dir(), std::nullopt);
    EXPECT_TRUE(base::fs::is_dir(old));
  }
  EXPECT_EQ(migrate_app_dir(), (std::pair{old, fresh}));
  EXPECT_EQ(contents(fresh + "/session.json"), "{}");
  EXPECT_FALSE(base::fs::exists(old));

  // Both exist: the new one, and nothing moves over it.
  dir.write("data/Kallo/other", "old");
  EXPECT_EQ(app_dir(), fresh);
  EXPECT_EQ(migrate_app_dir(), std::nullopt);
  EXPECT_EQ(contents(old + "/other"), "old");

  // The old path is a file: the new folder.
  TempDir second;
  ScopedEnv env2{{"XDG_DATA_HOME", second.path()}};
  second.write("Kallo", "a file");
  EXPECT_EQ(app_dir(), second.file("Pennet"));
  EXPECT_EQ(migrate_app_dir(), std::nullopt);

  // PENNET_DRAFTS wins over the support folder, even empty.
  ScopedEnv drafts{{"PENNET_DRAFTS", dir.file("d")}};
  EXPECT_EQ(default_dir(), dir.file("d"));
}

TEST(SupportFolder, NoneWithoutAHome) {
  ScopedEnv env{{"XDG_DATA_HOME", std::nullopt},
                {"HOME", std::nullopt},
                {"PENNET_HOME", std::nullopt},
                {"PENNET_DRAFTS", std::nullopt}};
  EXPECT_EQ(app_dir(), std::nullopt);
  EXPECT_EQ(default_dir(), std::nullopt);
  EXPECT_EQ(migrate_app_dir(), std::nullopt);
  ScopedEnv home{{"HOME", "/h"}};
  EXPECT_EQ(app_dir(), "/h/.local/share/Pennet");
  ScopedEnv empty{{"PENNET_HOME", ""}};
  EXPECT_EQ(app_dir(), "");
}

}  // namespace
}  // namespace pennet_doc::draft
