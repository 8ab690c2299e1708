#include "pennet_doc/file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/fs.h"
#include "base/log_capture.h"
#include "base/temp_dir.h"

namespace pennet_doc::file {
namespace {

using base::TempDir;
using base::fs::WriteStage;

std::string contents(const std::string& path) {
  auto data = base::fs::read_file(path, uint64_t{1} << 30);
  return data ? *data : "<unreadable: " + data.error().to_string() + ">";
}

std::vector<std::string> temp_files(const std::string& dir) {
  std::vector<std::string> out;
  auto entries = base::fs::list_dir(dir);
  for (auto& e : *entries)
    if (e.name.rfind(".tmp", 0) == 0) out.push_back(e.name);
  return out;
}

// Notes open up to exactly 8 MiB; one byte more is refused before anything is read.
TEST(FileRead, SizeLimit) {
  TempDir dir;
  std::string exact = dir.write("exact.md", std::string(kOpenLimit, 'a'));
  std::string over = dir.write("over.md", std::string(kOpenLimit + 1, 'a'));
  auto ok = read(exact);
  ASSERT_TRUE(ok) << ok.error().to_string();
  EXPECT_EQ(ok->text.size(), 8'388'608u);
  auto refused = read(over);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().to_string(), "Pennet opens documents up to 8 MiB.");
}

TEST(FileRead, Failures) {
  TempDir dir;
  dir.write("bad.md", "ok \xff then");
  ASSERT_EQ(::mkdir(dir.file("folder.md").c_str(), 0755), 0);
  ASSERT_EQ(::mkfifo(dir.file("fifo.md").c_str(), 0600), 0);
  struct Case {
    std::string name;
    std::string message;
    std::string cause;  // the whole chain of causes
  };
  for (const Case& c : std::vector<Case>{
           {"bad.md", "Could not read this UTF-8 document", "the data is not valid UTF-8 (first bad byte at offset 3)"},
           // The operating system's own errors, without our wording around them.
           {"folder.md", "Could not read this UTF-8 document", "Is a directory"},
           // A FIFO must neither block the read nor be taken for a note.
           {"fifo.md", "Could not read this UTF-8 document", "It is not a regular file"},
           {"missing.md", "Cannot locate this file", "No such file or directory"},
           {"missing/n.md", "Cannot locate this file", "No such file or directory"},
       }) {
    auto got = read(dir.file(c.name));
    ASSERT_FALSE(got) << c.name;
    EXPECT_EQ(got.error().message(), c.message) << c.name;
    EXPECT_EQ(got.error().causes_string(), c.cause) << c.name;
  }
}

// The path comes back canonical: relative parts, dot components and links resolved.
TEST(FileRead, ReturnsCanonicalPath) {
  TempDir dir;
  std::string note = dir.write("real/n.md", "# Hi\n");
  auto root = base::fs::canonical(dir.path());
  ASSERT_TRUE(root);
  ASSERT_EQ(::symlink(dir.file("real").c_str(), dir.file("link").c_str()), 0);
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  for (const std::string& path :
       {std::string("real/./n.md"), dir.file("link/n.md"), std::string("link/../real/n.md")}) {
    auto got = read(path);
    ASSERT_TRUE(got) << path << ": " << got.error().to_string();
    EXPECT_EQ(got->path, *root + "/real/n.md") << path;
    EXPECT_EQ(got->text, "# Hi\n");
  }
  ASSERT_EQ(::chdir("/"), 0);
}

// Only the base counts: a file that already holds the new text is still a changed file.
TEST(FileSave, RefusesWhenTheFileIsNotTheBase) {
  TempDir dir;
  std::string note = dir.write("n.md", "new");
  auto r = save(note, "old", "new");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(), "The file changed on disk. Your edits are still here.");
  EXPECT_EQ(contents(note), "new");

  // Saving never creates a note.
  auto missing = save(dir.file("gone.md"), "", "text");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), base::ErrorKind::NotFound);
  EXPECT_FALSE(base::fs::exists(dir.file("gone.md")));
  EXPECT_TRUE(temp_files(dir.path()).empty());
}

TEST(FileSave, ReplacesTheFileAndKeepsItsPermissions) {
  TempDir dir;
  for (uint32_t mode : {0600u, 0644u}) {
    std::string note = dir.write("n.md", "base");
    ASSERT_EQ(::chmod(note.c_str(), mode), 0);
    // Saving the same text still goes through a new file.
    ASSERT_TRUE(save(note, "base", "base"));
    struct stat st1;
    ASSERT_EQ(::stat(note.c_str(), &st1), 0);
    ASSERT_TRUE(save(note, "base", "after"));
    struct stat st2;
    ASSERT_EQ(::stat(note.c_str(), &st2), 0);
    EXPECT_EQ(contents(note), "after");
    EXPECT_EQ(st2.st_mode & 07777, mode);
    EXPECT_NE(st1.st_ino, st2.st_ino);
    EXPECT_TRUE(temp_files(dir.path()).empty());
  }
}

// A note path that is a symbolic link is replaced by a regular file holding the note, wherever the link
// points (another note in the folder, or a file outside it); the link's target is left as it was.
TEST(FileSave, ReplacesASymbolicLinkByARegularFile) {
  for (const bool outside : {false, true}) {
    SCOPED_TRACE(outside ? "outside" : "inside");
    TempDir dir;
    std::string target = outside ? dir.write("victim.conf", "base") : dir.write("N/other.md", "base");
    std::string link = dir.file("N/sl.md");
    ASSERT_TRUE(base::fs::create_dirs(dir.file("N")));
    ASSERT_EQ(::symlink(outside ? "../victim.conf" : "other.md", link.c_str()), 0);
    ASSERT_TRUE(save(link, "base", "new"));
    auto meta = base::fs::symlink_metadata(link);
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->type, base::fs::FileType::Regular);
    EXPECT_EQ(contents(link), "new");
    EXPECT_EQ(contents(target), "base");
    EXPECT_TRUE(temp_files(dir.path()).empty());
    EXPECT_TRUE(temp_files(dir.file("N")).empty());
  }
}

// Once the new text is in place, a failing flush of the folder is a warning in the log: the save succeeded.
TEST(FileSave, FolderFlushFailureAfterTheRenameIsAWarning) {
  TempDir dir;
  std::string note = dir.write("n.md", "base");
  base::log::Capture log("base::fs");
  auto r = save(note, "base", "new", [&](WriteStage s) { return s == WriteStage::FlushDir; });
  ASSERT_TRUE(r) << r.error().to_string();
  EXPECT_EQ(contents(note), "new");
  EXPECT_EQ(r->size, 3u);
  EXPECT_EQ(log.count("was replaced, but its folder was not flushed: Cannot flush the folder"), 1u) << log.text();
  EXPECT_TRUE(temp_files(dir.path()).empty());
}

// A write that lands after the last comparison, just before the new file takes the note's place, is found
// in the file swapped out: it goes back, and the save is refused as a change while saving. Both kinds of
// writers: one that replaces the file and one that rewrites it in place.
TEST(FileSave, WriteJustBeforeTheRenameIsPutBack) {
  for (const bool in_place : {false, true}) {
    SCOPED_TRACE(in_place ? "in place" : "replaced");
    TempDir dir;
    std::string note = dir.write("n.md", "base");
    auto r = save(note, "base", "mine", [&](WriteStage s) {
      if (s != WriteStage::Rename) return false;
      if (in_place) std::ofstream(note, std::ios::binary | std::ios::trunc) << "theirs";
      else EXPECT_TRUE(base::fs::atomic_write(note, "theirs"));
      return false;
    });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_string(), "The file changed while saving. Your edits have not been written.");
    EXPECT_EQ(contents(note), "theirs");
    EXPECT_TRUE(temp_files(dir.path()).empty());
  }
}

// Whatever stage fails, the note stays as it was and no temporary file is left.
TEST(FileSave, FailureLeavesTheNoteAndNoTemporaryFile) {
  TempDir dir;
  std::string note = dir.write("n.md", "base");
  struct Case {
    WriteStage stage;
    std::string message;  // empty: the system's own error
  };
  for (const Case& c : std::vector<Case>{
           {WriteStage::Create, ""},
           {WriteStage::Write, ""},
           {WriteStage::Flush, ""},
           {WriteStage::Rename, "Could not replace the document"},
       }) {
    auto r = save(note, "base", "new", [&](WriteStage s) { return s == c.stage; });
    ASSERT_FALSE(r);
    if (!c.message.empty()) {
      EXPECT_EQ(r.error().message(), c.message);
      EXPECT_EQ(r.error().causes_string().rfind("failed to persist temporary file: ", 0), 0u) << r.error().to_string();
    }
    EXPECT_EQ(contents(note), "base");
    EXPECT_TRUE(temp_files(dir.path()).empty());
  }

  // Another program writes the note while the temporary file is being flushed.
  auto r = save(note, "base", "mine", [&](WriteStage s) {
    if (s == WriteStage::Flush) dir.write("n.md", "theirs");
    return false;
  });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(), "The file changed while saving. Your edits have not been written.");
  EXPECT_EQ(contents(note), "theirs");
  EXPECT_TRUE(temp_files(dir.path()).empty());
}

// Saving has no size limit; only opening has.
TEST(FileSave, LargeTextSavesButDoesNotOpen) {
  TempDir dir;
  std::string note = dir.write("n.md", "small");
  std::string big(kOpenLimit + 10, 'x');
  ASSERT_TRUE(save(note, "small", big));
  EXPECT_EQ(base::fs::metadata(note)->size, big.size());
  auto r = read(note);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(), "Pennet opens documents up to 8 MiB.");
  // The base comparison reads the large file in full and accepts it.
  EXPECT_TRUE(save(note, big, "small again"));
}

}  // namespace
}  // namespace pennet_doc::file
