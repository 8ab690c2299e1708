#include "pennet_doc/tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/fs.h"
#include "base/temp_dir.h"

namespace pennet_doc::tree {
namespace {

using base::TempDir;

void make_dir(const std::string& path) { ASSERT_TRUE(base::fs::create_dirs(path)); }

// Every folder of a tree, at any level.
std::unordered_set<std::string> all_folders(const std::vector<Node>& nodes) {
  std::unordered_set<std::string> out;
  for (const Node& n : nodes) {
    if (!n.children) continue;
    out.insert(n.path);
    out.merge(all_folders(*n.children));
  }
  return out;
}

// "name@depth" for each row, with "/" after folders.
std::vector<std::string> rows(const std::vector<Node>& nodes, const std::unordered_set<std::string>& expanded) {
  std::vector<Line> lines;
  flatten_lines(nodes, 0, expanded, lines);
  std::vector<std::string> out;
  for (const Line& l : lines) out.push_back(l.name + (l.folder ? "/" : "") + "@" + std::to_string(l.depth));
  return out;
}

// The walk's rules: what is skipped, what a note is, and the sort order.
TEST(TreeScan, SkipRulesAndOrder) {
  TempDir dir;
  for (const char* note : {"zeta/n.md", "B.md", "c.md", "README.MD", "x.Markdown", "a.b.md", "bad\xff.md",
                           "Target/t.md", "node_modules2/n.md", "deep/er/d.md",
                           // left out
                           ".h.md", ".git/a.md", "node_modules/a.md", "Pods/a.md", "venv/a.md", "target/a.md",
                           "DerivedData/a.md", "only-hidden/.x.md", "no-notes/a.txt", ".md", "md", "a.mdx", "a.md.txt"})
    dir.write(std::string("notes/") + note, "text");
  make_dir(dir.file("notes/empty"));
  dir.write("elsewhere/linked.md", "text");
  ASSERT_EQ(::symlink(dir.file("elsewhere/linked.md").c_str(), dir.file("notes/link.md").c_str()), 0);
  ASSERT_EQ(::symlink(dir.file("elsewhere").c_str(), dir.file("notes/linkdir").c_str()), 0);
  // A FIFO named like a note must not hang the scan; it is no note.
  ASSERT_EQ(::mkfifo(dir.file("notes/fifo.md").c_str(), 0600), 0);
  ASSERT_EQ(::symlink(dir.file("notes").c_str(), dir.file("via").c_str()), 0);

  auto tree = scan(dir.file("via/./"));
  ASSERT_TRUE(tree) << tree.error().to_string();
  auto canonical = base::fs::canonical(dir.file("notes"));
  EXPECT_EQ(tree->root, *canonical);
  EXPECT_FALSE(tree->truncated);
  EXPECT_EQ(rows(tree->nodes, all_folders(tree->nodes)),
            (std::vector<std::string>{"deep/@0", "er/@1", "d.md@2", "node_modules2/@0", "n.md@1", "Target/@0", "t.md@1",
                                      "zeta/@0", "n.md@1", "a.b.md@0", "B.md@0", "bad\xEF\xBF\xBD.md@0", "c.md@0",
                                      "README.MD@0", "x.Markdown@0"}));
  // Names are UTF-8 for display; paths keep the bytes as listed.
  const Node& bad = tree->nodes[6];
  EXPECT_EQ(bad.path, *canonical + "/bad\xff.md");
  for (const Node& n : tree->nodes) EXPECT_TRUE(base::fs::starts_with(n.path, *canonical)) << n.path;
  // A collapsed folder shows only its own line.
  EXPECT_EQ(rows(tree->nodes, {*canonical + "/deep"}),
            (std::vector<std::string>{"deep/@0", "er/@1", "node_modules2/@0", "Target/@0", "zeta/@0", "a.b.md@0",
                                      "B.md@0", "bad\xEF\xBF\xBD.md@0", "c.md@0", "README.MD@0", "x.Markdown@0"}));
}

// Names equal but for case keep the order in which the folder lists them.
TEST(TreeScan, EqualLowerCaseNamesKeepListingOrder) {
  TempDir dir;
  dir.write("alpha.md", "");
  dir.write("Alpha.md", "");
  auto listed = base::fs::list_dir(dir.path());
  auto tree = scan(dir.path());
  ASSERT_TRUE(tree);
  ASSERT_EQ(tree->nodes.size(), 2u);
  EXPECT_EQ(tree->nodes[0].name, (*listed)[0].name);
  EXPECT_EQ(tree->nodes[1].name, (*listed)[1].name);
}

TEST(TreeScan, Failures) {
  TempDir dir;
  dir.write("file.md", "x");
  struct Case {
    std::string path;
    std::string message;
  };
  for (const Case& c : std::vector<Case>{{dir.file("missing"), "Cannot locate this folder"},
                                         {std::string("a\0b", 3), "Cannot locate this folder"},
                                         {dir.file("file.md"), "Cannot read this folder"}}) {
    auto tree = scan(c.path);
    ASSERT_FALSE(tree) << c.path;
    EXPECT_EQ(tree.error().message(), c.message);
    EXPECT_FALSE(tree.error().causes().empty());
  }
}

// Folders up to 12 levels below the root are listed; the 13th level sets the truncated flag.
TEST(TreeScan, DepthLimit) {
  TempDir dir;
  std::string path;
  for (int level = 1; level <= 13; ++level) {
    path += "d" + std::to_string(level) + "/";
    dir.write(path + "n.md", "x");
  }
  auto tree = scan(dir.path());
  ASSERT_TRUE(tree);
  EXPECT_TRUE(tree->truncated);
  std::vector<Line> lines;
  flatten_lines(tree->nodes, 0, all_folders(tree->nodes), lines);
  ASSERT_EQ(lines.size(), 24u);  // 12 folders and their 12 notes
  // Folders come before notes, so the deepest listed folder is the 12th row.
  EXPECT_EQ(lines[11].name, "d12");
  EXPECT_EQ(lines[11].depth, 11u);
  EXPECT_EQ(lines[12].path, dir.path() + "/" + path.substr(0, path.size() - 4) + "n.md");
}

// The counts run over the whole scan; one past a limit leaves that entry out and sets the flag.
TEST(TreeScan, CountLimits) {
  TempDir dir;
  for (uint64_t i = 0; i < kMaxNotes; ++i) dir.write("notes/n" + std::to_string(i) + ".md", "");
  auto full = scan(dir.file("notes"));
  ASSERT_TRUE(full);
  EXPECT_EQ(full->nodes.size(), kMaxNotes);
  EXPECT_FALSE(full->truncated);
  dir.write("notes/one-more.md", "");
  auto over = scan(dir.file("notes"));
  ASSERT_TRUE(over);
  EXPECT_EQ(over->nodes.size(), kMaxNotes);
  EXPECT_TRUE(over->truncated);

  // Empty folders are dropped from the tree but still counted.
  make_dir(dir.file("folders"));
  for (uint64_t i = 0; i < kMaxFolders; ++i)
    ASSERT_EQ(::mkdir(dir.file("folders/f" + std::to_string(i)).c_str(), 0755), 0);
  auto folders = scan(dir.file("folders"));
  ASSERT_TRUE(folders);
  EXPECT_FALSE(folders->truncated);
  make_dir(dir.file("folders/one-more"));
  folders = scan(dir.file("folders"));
  ASSERT_TRUE(folders);
  EXPECT_TRUE(folders->truncated);
}

// A rescan copies the facts of a note whose modification time is unchanged to the nanosecond.
TEST(TreeScan, ReusesFactsByModificationTime) {
  TempDir dir;
  std::string note = dir.write("a/n.md", "# Fresh\n\nBody");
  auto first = scan(dir.path());
  ASSERT_TRUE(first);
  ASSERT_TRUE(first->nodes[0].children);
  const Node& scanned = (*first->nodes[0].children)[0];
  ASSERT_TRUE(scanned.info && scanned.info->modified);
  EXPECT_EQ(scanned.info->title, "Fresh");
  EXPECT_EQ(scanned.info->excerpt, "Body");

  Tree previous = *first;
  DocInfo& cached = *(*previous.nodes[0].children)[0].info;
  cached.title = "Cached";
  EXPECT_EQ(cache_doc_infos(previous).at(note), cached);

  auto again = scan(dir.path(), &previous);
  ASSERT_TRUE(again);
  EXPECT_EQ((*again->nodes[0].children)[0].info, cached);

  // One nanosecond later is a change.
  struct timespec times[2];
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = cached.modified->sec;
  times[1].tv_nsec = (cached.modified->nsec + 1) % 1'000'000'000;
  ASSERT_EQ(::utimensat(AT_FDCWD, note.c_str(), times, 0), 0);
  auto changed = scan(dir.path(), &previous);
  ASSERT_TRUE(changed);
  const DocInfo& reread = *(*changed->nodes[0].children)[0].info;
  EXPECT_EQ(reread.title, "Fresh");
  EXPECT_NE(reread.modified, cached.modified);
}

// The note the full scan picks first: the first note of a level in the tree's order, else the first
// note of each of its folders in turn.
std::optional<std::string> pick_from(const std::vector<Node>& nodes) {
  for (const Node& n : nodes)
    if (!n.children) return n.path;
  for (const Node& n : nodes)
    if (n.children)
      if (auto found = pick_from(*n.children)) return found;
  return std::nullopt;
}

// The lazy walk names the note the full scan would pick, without reading any note.
TEST(TreeFirstNote, AgreesWithTheFullScan) {
  struct Case {
    const char* name;
    std::vector<std::string> files;
    std::optional<std::string> want;  // below the folder
  };
  std::string deep;
  for (int level = 1; level <= 13; ++level) deep += "d" + std::to_string(level) + "/";
  const std::vector<Case> cases{
      {"top level before folders", {"a/x.md", "z.md"}, "z.md"},
      {"lower-cased name order", {"b.md", "Ab.md", "c.markdown"}, "Ab.md"},
      {"folders in order, depth first", {"b/y.md", "a/c/x.md", "a/z.txt"}, "a/c/x.md"},
      {"dot names and build folders left out", {".a.md", ".hidden/a.md", "node_modules/a.md", "q/r.md"}, "q/r.md"},
      {"empty folders skipped", {"a/b/c.txt", "b/n.md"}, "b/n.md"},
      {"no notes", {"a/b.txt", "c.mdx"}, std::nullopt},
      {"depth 12 is listed", {deep.substr(0, deep.size() - 4) + "n.md"}, deep.substr(0, deep.size() - 4) + "n.md"},
      {"depth 13 is not", {deep + "n.md"}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    for (const auto& f : c.files) dir.write("notes/" + f, "# Title\n");
    const std::string root = *base::fs::canonical(dir.file("notes"));
    auto tree = scan(root);
    ASSERT_TRUE(tree);
    const auto want = c.want ? std::optional<std::string>(root + "/" + *c.want) : std::nullopt;
    EXPECT_EQ(pick_from(tree->nodes), want);
    EXPECT_EQ(first_note(dir.file("notes")), want);
  }
}

// Links are neither notes nor folders to walk into; a folder reached through a link is walked as its
// real path; a folder that cannot be read gives none.
TEST(TreeFirstNote, LinksAndUnreadableFolders) {
  TempDir dir;
  dir.write("elsewhere/a.md", "");
  dir.write("notes/m/b.md", "");
  ASSERT_EQ(::symlink(dir.file("elsewhere/a.md").c_str(), dir.file("notes/a.md").c_str()), 0);
  ASSERT_EQ(::symlink(dir.file("elsewhere").c_str(), dir.file("notes/a").c_str()), 0);
  ASSERT_EQ(::symlink(dir.file("notes").c_str(), dir.file("via").c_str()), 0);
  const std::string root = *base::fs::canonical(dir.file("notes"));
  EXPECT_EQ(first_note(dir.file("via")), root + "/m/b.md");
  EXPECT_EQ(pick_from(scan(dir.file("via"))->nodes), root + "/m/b.md");
  EXPECT_EQ(first_note(dir.file("missing")), std::nullopt);
  EXPECT_EQ(first_note(dir.file("notes/m/b.md")), std::nullopt);
}

// Trees are equal when their roots, flags and every node with its facts are.
TEST(TreeEquality, ComparesRootFlagAndNodes) {
  TempDir dir;
  dir.write("a/n.md", "# N\n\nBody");
  dir.write("m.md", "");
  auto first = scan(dir.path());
  auto second = scan(dir.path(), &*first);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, *second);
  Tree other = *first;
  other.truncated = true;
  EXPECT_NE(other, *first);
  other = *first;
  other.root += "/";
  EXPECT_NE(other, *first);
  other = *first;
  (*other.nodes[0].children)[0].info->excerpt = "Else";
  EXPECT_NE(other, *first);
  other = *first;
  other.nodes.pop_back();
  EXPECT_NE(other, *first);
}

TEST(TreeHelpers, IsDocument) {
  for (const char* yes : {"README.MD", "x.Markdown", "a.b.md", "/n/x.md", "x.md/"})
    EXPECT_TRUE(is_document(yes)) << yes;
  for (const char* no : {".md", "md", "a.mdx", "a.md.txt", "/", "x.md/..", "", "a.m\xff"})
    EXPECT_FALSE(is_document(no)) << no;
}

TEST(TreeHelpers, FoldersTo) {
  struct Case {
    std::string root;
    std::string path;
    std::vector<std::string> want;
  };
  for (const Case& c : std::vector<Case>{
           {"/N", "/N/a/b/c.md", {"/N/a/b", "/N/a"}},
           {"/N/", "/N/a/b/c.md", {"/N/a/b", "/N/a"}},
           {"/N", "/N/c.md", {}},
           {"/N", "/N/a", {}},
           {"/N", "/N", {}},
           {"/N", "/M/a/b.md", {}},
           {"/N", "/No/a/b.md", {}},
       }) {
    EXPECT_EQ(folders_to(c.root, c.path), c.want) << c.root << " " << c.path;
  }
}

}  // namespace
}  // namespace pennet_doc::tree
