/*
 * Exercises the file-system services on real files, links, pipes and folders, with each test
 * working in its own TempDir. A test sets up a state on disk, often through raw system calls,
 * makes the call, then reads the disk back through the same library to see what changed and what
 * stayed. Failure paths get as much attention as successes: the error kind is compared where
 * callers could act on it, and the old contents and the absence of leftovers are checked
 * afterwards. Some tests depend on process-wide state, the umask and the user id, so they restore
 * it at once or change it in a child process.
 */
#include "base/fs.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/temp_dir.h"

namespace base::fs {
namespace {

// Sorted because list_dir promises no order, so that callers can compare the result with a fixed
// list.
std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> out;
  auto entries = list_dir(dir);
  for (auto& e : entries.value()) out.push_back(e.name);
  std::sort(out.begin(), out.end());
  return out;
}

// Goes by the ".tmp" prefix alone and looks only at the entries of `dir` itself, so pass the
// folder that holds the target, not one above it.
bool has_tmp_file(const std::string& dir) {
  for (auto& n : names_in(dir))
    if (n.rfind(".tmp", 0) == 0) return true;
  return false;
}

TEST(ReadFile, LimitIsInclusive) {
  TempDir t;
  // A file of exactly 1000 bytes passes a limit of 1000; one byte more must give an error, not a
  // shortened result.
  auto exact = t.write("exact", std::string(1000, 'x'));
  auto over = t.write("over", std::string(1001, 'x'));
  auto r = read_file(exact, 1000);
  ASSERT_TRUE(r) << r.error().to_string();
  EXPECT_EQ(r->size(), 1000u);
  auto big = read_file(over, 1000);
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().kind(), ErrorKind::TooLarge);
}

TEST(ReadFile, RefusesWhatIsNotARegularFileAtOnce) {
  TempDir t;
  std::string fifo = t.file("x.md");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // With no writer, a blocking open or read would hang here.
  auto r = read_file(fifo, 100);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), ErrorKind::NotRegularFile);
  auto d = read_file(t.path(), 100);
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error().kind(), ErrorKind::NotRegularFile);
  auto missing = read_file(t.file("none"), 100);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), ErrorKind::NotFound);
}

TEST(Paths, NulByteNeverResolvesOrTruncates) {
  TempDir t;
  t.write("a", "x");
  // The explicit length 2 keeps the NUL: built from the bare literal, the string would end at the
  // zero byte and be empty. The path is then "a", NUL, "b", which a C call would cut to the
  // existing file "a".
  std::string with_nul = t.file("a") + std::string("\0b", 2);
  EXPECT_FALSE(canonical(with_nul));
  EXPECT_FALSE(read_file(with_nul, 10));
  EXPECT_FALSE(metadata(with_nul));
  EXPECT_FALSE(atomic_write(with_nul, "y"));
  // Had atomic_write cut the path at the NUL, "a" would now hold "y".
  EXPECT_EQ(read_file(t.file("a"), 10).value(), "x");
}

TEST(Paths, CanonicalResolvesLinks) {
  TempDir t;
  t.write("real/note.md", "x");
  ASSERT_EQ(::symlink(t.file("real").c_str(), t.file("link").c_str()), 0);
  auto c = canonical(t.file("link/note.md"));
  ASSERT_TRUE(c);
  // Both sides are made canonical because the temporary folder may itself lie below a link, so the
  // plain path need not match.
  EXPECT_EQ(*c, canonical(t.file("real/note.md")).value());
  EXPECT_EQ(parent("a/b/c.md"), "a/b");
  EXPECT_EQ(parent("c.md"), ".");
  EXPECT_EQ(file_name("a/b/c.md"), "c.md");
  EXPECT_EQ(absolute("/a/./b/../c"), "/a/c");
}

// A path's last component counts as a name unless it is the root, "." or ".."; trailing separators go.
TEST(Paths, NormalName) {
  const struct {
    const char* path;
    std::optional<std::string> name;
  } cases[] = {
      {"/n/model.glb", "model.glb"}, {"model.glb", "model.glb"}, {"/n/models/", "models"},
      {"/", std::nullopt},           {"", std::nullopt},         {"/n/..", std::nullopt},
      {"/n/.", std::nullopt},        {"..", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(normal_name(c.path), c.name) << c.path;
}

TEST(ListDir, ReportsEntryTypesWithoutFollowingLinks) {
  TempDir t;
  t.write("f.md", "");
  t.write("sub/g.md", "");
  // The link points at a folder, so following it would report Directory instead of Symlink.
  ASSERT_EQ(::symlink("sub", t.file("ln").c_str()), 0);
  ASSERT_EQ(::mkfifo(t.file("p").c_str(), 0600), 0);
  auto entries = list_dir(t.path()).value();
  std::map<std::string, FileType> types;
  for (auto& e : entries) types[e.name] = e.type;
  // Checked before the lookups below: operator[] adds a missing name with the enum's zero value,
  // Regular, so a lost "f.md" would otherwise pass. Four also means that ".", ".." and the nested
  // g.md are not listed.
  EXPECT_EQ(types.size(), 4u);
  EXPECT_EQ(types["f.md"], FileType::Regular);
  EXPECT_EQ(types["sub"], FileType::Directory);
  EXPECT_EQ(types["ln"], FileType::Symlink);
  EXPECT_EQ(types["p"], FileType::Other);
}

TEST(AtomicWrite, ReplacesAndKeepsPermissionsWhenAsked) {
  TempDir t;
  auto p = t.write("note.md", "old");
  // 0640 differs from the owner-only mode the temporary file starts with, so finding it afterwards
  // shows that the bits were copied.
  ASSERT_EQ(::chmod(p.c_str(), 0640), 0);
  AtomicOptions o;
  o.copy_permissions = true;
  o.full_flush = true;
  ASSERT_TRUE(atomic_write(p, "new", o));
  EXPECT_EQ(read_file(p, 100).value(), "new");
  EXPECT_EQ(metadata(p).value().mode, 0640u);
  EXPECT_FALSE(has_tmp_file(t.path()));
  // A new file gets the given mode.
  AtomicOptions fresh;
  fresh.mode = 0600;
  ASSERT_TRUE(atomic_write(t.file("draft.json"), "{}", fresh));
  EXPECT_EQ(metadata(t.file("draft.json")).value().mode, 0600u);
}

TEST(AtomicWrite, FailureLeavesOldFileAndNoTemporary) {
  // FlushDir is left out because it comes after the rename, when the new file is already in place
  // and a failure no longer fails the replace.
  for (auto stage : {WriteStage::Create, WriteStage::Write, WriteStage::Flush, WriteStage::Rename}) {
    TempDir t;
    auto p = t.write("note.md", "old");
    AtomicOptions o;
    // Without this the data is not flushed, and the Flush case would have no stage to fail at.
    o.full_flush = true;
    o.fail_at = [stage](WriteStage s) { return s == stage; };
    auto r = atomic_write(p, "new", o);
    EXPECT_FALSE(r) << int(stage);
    EXPECT_EQ(read_file(p, 100).value(), "old") << int(stage);
    EXPECT_FALSE(has_tmp_file(t.path())) << int(stage);
  }
}

TEST(AtomicWrite, LastMomentCheckCanStopTheReplace) {
  TempDir t;
  auto p = t.write("note.md", "old");
  AtomicOptions o;
  std::string seen_tmp;
  o.before_rename = [&](const std::string& tmp) -> Result<void> {
    seen_tmp = tmp;
    return fail("The file changed on disk.");
  };
  auto r = atomic_write(p, "new", o);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "The file changed on disk.");
  // ".tmp" + 6 letters or digits, in the target's folder.
  EXPECT_EQ(parent(seen_tmp), t.path());
  // Four characters of ".tmp" plus six random ones make 10.
  EXPECT_EQ(file_name(seen_tmp).size(), 10u);
  EXPECT_EQ(read_file(p, 100).value(), "old");
  EXPECT_FALSE(has_tmp_file(t.path()));
}

TEST(AtomicWrite, ReadOnlyFolderFailsCleanly) {
  TempDir t;
  auto p = t.write("ro/note.md", "old");
  // The child may run as another user, who must be able to pass through this folder; otherwise the
  // write would fail here and not because of "ro".
  ASSERT_EQ(::chmod(t.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(t.file("ro").c_str(), 0555), 0);
  // The file stays writable for its owner, so a refusal comes from the folder, where the temporary
  // file cannot be created.
  ASSERT_EQ(::chmod(p.c_str(), 0644), 0);
  // Root ignores folder permissions, so the write runs in a child process as an ordinary user then.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group goes first, since after setuid the process may no longer change it. Status 3 means
    // the switch failed, 1 that the write succeeded and 0 that it was refused as expected; _exit
    // keeps the child from running the parent's exit handlers.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    ::_exit(atomic_write(p, "new") ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the write into a read-only folder did not fail";
  EXPECT_EQ(read_file(p, 100).value(), "old");
  EXPECT_FALSE(has_tmp_file(t.file("ro")));
}

TEST(Rename, NoReplaceRefusesAnExistingTarget) {
  TempDir t;
  auto a = t.write("a", "A");
  auto b = t.write("b", "B");
  auto r = rename_noreplace(a, b);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), ErrorKind::AlreadyExists);
  EXPECT_EQ(read_file(b, 10).value(), "B");
  EXPECT_EQ(read_file(a, 10).value(), "A");
  ASSERT_TRUE(rename_noreplace(a, t.file("c")));
  EXPECT_EQ(read_file(t.file("c"), 10).value(), "A");
  EXPECT_FALSE(exists(a));
  // Folders too.
  ASSERT_TRUE(create_dirs(t.file("d1/x")));
  ASSERT_TRUE(create_dirs(t.file("d2")));
  // "d2" is empty on purpose: a plain rename may replace an empty folder, so this would succeed if
  // the no-replace rule were lost.
  EXPECT_FALSE(rename_noreplace(t.file("d1"), t.file("d2")));
  EXPECT_TRUE(is_dir(t.file("d1/x")));
}

TEST(CopyExclusive, CopiesBytesAndModeIntoANewFile) {
  TempDir t;
  // 200003 bytes, so that a copy made in pieces is likely to need several; the different ending
  // shows up a lost tail.
  auto a = t.write("a.md", std::string(200000, 'q') + "end");
  ASSERT_EQ(::chmod(a.c_str(), 0640), 0);
  ASSERT_TRUE(copy_exclusive(a, t.file("b.md")));
  EXPECT_EQ(read_file(t.file("b.md"), 1 << 20).value(), read_file(a, 1 << 20).value());
  // The umask can only be read by setting it, so it is set to 0 and put back at once. With a mask
  // of 077, for example, 0640 becomes 0600.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(metadata(t.file("b.md")).value().mode, 0640u & ~static_cast<uint32_t>(mask));
}

TEST(CopyExclusive, RefusesAnExistingTargetAndWhatIsNotARegularFile) {
  TempDir t;
  auto a = t.write("a.md", "A");
  auto b = t.write("b.md", "B");
  auto taken = copy_exclusive(a, b);
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error().kind(), ErrorKind::AlreadyExists);
  EXPECT_EQ(read_file(b, 10).value(), "B");

  std::string fifo = t.file("pipe.md");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // With no writer, a blocking open would hang here.
  auto from_fifo = copy_exclusive(fifo, t.file("c.md"));
  ASSERT_FALSE(from_fifo);
  EXPECT_EQ(from_fifo.error().kind(), ErrorKind::NotRegularFile);
  auto from_dir = copy_exclusive(t.path(), t.file("d.md"));
  ASSERT_FALSE(from_dir);
  EXPECT_EQ(from_dir.error().kind(), ErrorKind::NotRegularFile);
  // The exact list shows that the refused copies created neither "c.md" nor "d.md".
  EXPECT_EQ(names_in(t.path()), (std::vector<std::string>{"a.md", "b.md", "pipe.md"}));
}

TEST(CopyExclusive, AFailedWriteLeavesNothing) {
  TempDir t;
  auto a = t.write("a.md", "some text");
  auto r = copy_exclusive(a, t.file("b.md"), [](WriteStage s) { return s == WriteStage::Write; });
  ASSERT_FALSE(r);
  EXPECT_FALSE(exists(t.file("b.md")));
  EXPECT_EQ(read_file(a, 100).value(), "some text");
}

TEST(CreateDirs, MakesParentsAndRefusesAFileInTheWay) {
  TempDir t;
  ASSERT_TRUE(create_dirs(t.file("a/b/c")));
  EXPECT_TRUE(is_dir(t.file("a/b/c")));
  EXPECT_TRUE(create_dirs(t.file("a/b")));
  t.write("f", "");
  // "f" is a regular file, so nothing can be created below it.
  EXPECT_FALSE(create_dirs(t.file("f/g")));
}

// New folders take the ordinary permissions: whatever the file-creation mask leaves of 0777.
TEST(CreateDirs, FoldersTakeTheOrdinaryModeUnderTheMask) {
  for (mode_t mask : {mode_t{022}, mode_t{002}, mode_t{077}}) {
    TempDir t;
    // The mask belongs to the whole process and a failed ASSERT leaves the test at once, so it is
    // put back before the first check.
    mode_t old = ::umask(mask);
    auto made = create_dirs(t.file("p/q"));
    ::umask(old);
    ASSERT_TRUE(made);
    for (const char* dir : {"p", "p/q"}) {
      struct stat st {};
      ASSERT_EQ(::stat(t.file(dir).c_str(), &st), 0);
      // 0777 becomes 0755, 0775 and 0700 under the three masks. Comparing with 07777 also catches
      // stray setuid, setgid or sticky bits, and "p" is checked as well because parents made on
      // the way follow the same rule.
      EXPECT_EQ(st.st_mode & 07777, 0777 & ~mask) << dir << " under mask " << std::oct << mask;
    }
  }
}

// read_head takes at most the asked bytes, whether the file is shorter, exact or longer.
TEST(ReadHead, StopsAtTheLimit) {
  TempDir dir;
  struct Case {
    std::string contents;
    uint64_t max;
    std::string want;
  };
  // Unlike read_file, a file longer than the limit is no error here: "abcdef" with 3 gives "abc".
  for (const Case& c : std::vector<Case>{{"abcdef", 3, "abc"}, {"abc", 3, "abc"}, {"ab", 3, "ab"}, {"", 3, ""}}) {
    std::string path = dir.write("f", c.contents);
    auto got = read_head(path, c.max);
    ASSERT_TRUE(got) << c.contents;
    EXPECT_EQ(*got, c.want);
  }
  // A FIFO is refused at once instead of blocking until a writer comes.
  ASSERT_EQ(::mkfifo(dir.file("x.md").c_str(), 0600), 0);
  auto fifo = read_head(dir.file("x.md"), 10);
  ASSERT_FALSE(fifo);
  EXPECT_EQ(fifo.error().kind(), ErrorKind::NotRegularFile);
}

TEST(Paths, ComponentsIgnoreDoubledTrailingAndDotParts) {
  struct Case {
    std::string path;
    std::vector<std::string_view> want;
  };
  for (const Case& c : std::vector<Case>{
           {"/a//./b/", {"/", "a", "b"}},
           {"a/b", {"a", "b"}},
           {"./a/../b", {"a", "..", "b"}},
           {"/", {"/"}},
           {"", {}},
       }) {
    EXPECT_EQ(components(c.path), c.want) << c.path;
  }
  EXPECT_TRUE(starts_with("/N/a/b.md", "/N/"));
  EXPECT_TRUE(starts_with("/N", "/N"));
  // As plain text "/No/a.md" begins with "/N", but the component "No" is not "N". The next case
  // fails at the first part, as a relative path has no "/" component.
  EXPECT_FALSE(starts_with("/No/a.md", "/N"));
  EXPECT_FALSE(starts_with("N/a.md", "/N"));
}

}  // namespace
}  // namespace base::fs
