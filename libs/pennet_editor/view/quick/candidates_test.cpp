#include <sys/stat.h>

#include <gtest/gtest.h>

#include "base/scoped_env.h"
#include "base/temp_dir.h"
#include "pennet_doc/tree.h"
#include "pennet_editor/session.h"
#include "pennet_editor/view/quick.h"

namespace pennet_editor::view::quick {
namespace {

std::string tilde(std::string_view p) { return session::tilde(p); }

std::vector<std::string> names(const std::vector<Doc>& docs) {
  std::vector<std::string> out;
  for (const auto& d : docs) out.push_back(d.name);
  return out;
}

std::vector<std::string> read_paths(const ReadList& list) {
  std::vector<std::string> out;
  for (const auto& [path, name] : list.notes) out.push_back(path);
  return out;
}

class Candidates : public ::testing::Test {
 protected:
  base::TempDir tmp;
  base::ScopedEnv env{{"HOME", tmp.path()}};
};

// Without a listed folder the candidates are the recent notes that still exist as regular files, and every
// one but the open note is read.
TEST_F(Candidates, WithoutAFolderTheRecentNotesAreTheCandidates) {
  const std::string a = tmp.write("Notes/Ideas.md", "# Big ideas\n");
  const std::string b = tmp.write("Other/Plan.2024.md", "text\n");
  const std::string open = tmp.write("Other/open.md", "# Open\n");
  ::mkdir(tmp.file("dir.md").c_str(), 0700);
  const std::vector<std::string> recent = {tmp.file("gone.md"), a, tmp.file("dir.md"), open, b};
  const auto docs = gather(std::nullopt, recent, tilde);
  ASSERT_EQ(names(docs), (std::vector<std::string>{"Ideas", "open", "Plan.2024"}));
  EXPECT_EQ(docs[0].recent, 1u);
  EXPECT_EQ(docs[0].folder, "~/Notes");
  EXPECT_TRUE(docs[0].modified.has_value());
  EXPECT_EQ(docs[2].recent, 4u);
  EXPECT_EQ(read_paths(read_list(docs, std::nullopt, open)), (std::vector<std::string>{a, b}));
}

// The tree's notes come first, depth first, named by title or stem and labelled by their folder; a recent
// note inside the folder but not in the tree follows and is read; one outside is listed but not read.
TEST_F(Candidates, TreeNotesThenRecentNotesOutsideIt) {
  tmp.write("Notes/Ideas.md", "no heading\n");
  tmp.write("Notes/Plan.2024.md", "# \n");
  tmp.write("Notes/Projects/Q3/Roadmap.md", "# The road\n");
  const auto tree = pennet_doc::tree::scan(tmp.file("Notes"));
  ASSERT_TRUE(tree.has_value());
  const std::string late = tmp.write("Notes/late.md", "# Late\n");  // after the scan
  const std::string outside = tmp.write("Elsewhere/far.md", "# Far\n");
  const std::string ideas = tree->root + "/Ideas.md";
  const Listed listed{tree->root, &*tree, "Notes"};
  const auto docs = gather(listed, {outside, tree->root + "/./Ideas.md", late}, tilde);
  ASSERT_EQ(names(docs), (std::vector<std::string>{"The road", "Ideas", "Plan.2024", "far", "late"}));
  EXPECT_EQ(docs[0].folder, "Projects/Q3");
  EXPECT_EQ(docs[1].folder, "Notes");
  EXPECT_EQ(docs[1].recent, 1u);  // matched component by component
  EXPECT_EQ(docs[0].recent, std::nullopt);
  EXPECT_EQ(docs[3].folder, "~/Elsewhere");
  const auto read = read_paths(read_list(docs, tree->root, std::nullopt));
  EXPECT_EQ(read.size(), 4u);
  EXPECT_EQ(read.back(), late);
  EXPECT_EQ(std::count(read.begin(), read.end(), outside), 0);
}

TEST(Stem, Table) {
  const std::pair<std::string, std::string> cases[] = {
      {"Ideas.md", "Ideas"},
      {"Plan.2024.md", "Plan.2024"},
      {".hidden", ".hidden"},
      {"..", ".."},
      {"README", "README"},
      {"a.", "a"},
      {"", ""},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(stem(name), expected) << name;
}

// Snippets: the first line of a paragraph right after the heading, without *, [, ], _ and backquotes,
// at most 160 characters, trimmed; nothing after code, rules, tables and headings.
TEST(Headings, Snippets) {
  const std::string text =
      "# One\n**Strong** and [a link](https://x.org) and `code`  \nsecond line\n\n"
      "## Two\n```\ncode\n```\n\n## Three\n---\n\n## Four\n| a | b |\n|---|---|\n| 1 | 2 |\n\n"
      "## Five\n## Six\n  _é_ " +
      std::string(200, 'x') + "\r\nnext\n";
  const auto hs = headings("/n/a.md", text, "A");
  ASSERT_EQ(hs.size(), 6u);
  EXPECT_EQ(hs[0].text, "One");
  EXPECT_EQ(hs[0].offset, 2u);
  EXPECT_EQ(hs[0].snippet, "Strong and a link(https://x.org) and code");
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(hs[i].snippet, "") << hs[i].text;
  EXPECT_EQ(hs[5].snippet, "é " + std::string(158, 'x'));  // the paragraph starts after its indent
  EXPECT_EQ(hs[5].note, "A");
  EXPECT_EQ(hs[5].path, "/n/a.md");
}

// The read takes the open note's headings first; a note too large, not UTF-8 or a FIFO gives nothing and
// blocks nothing; only the first 2000 qualifying notes are listed for reading.
TEST_F(Candidates, HeadingReadSkipsWhatItCannotRead) {
  const std::string big = tmp.write("big.md", "# Big\n" + std::string(3 * 1024 * 1024, 'a'));
  const std::string bad = tmp.write("bad.md", "# Bad \xff\n");
  const std::string fifo = tmp.file("x.md");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string good = tmp.write("good.md", "# Good\n");
  ReadList list;
  list.open_heads = headings("/open.md", "# Open\n", "Open");
  list.notes = {{big, "big"}, {bad, "bad"}, {fifo, "x"}, {tmp.file("missing.md"), "m"}, {good, "good"}};
  std::atomic<bool> stop = false;
  const auto hs = read_headings(list, stop);
  ASSERT_EQ(hs.size(), 2u);
  EXPECT_EQ(hs[0].text, "Open");
  EXPECT_EQ(hs[1].text, "Good");
  EXPECT_EQ(hs[1].note, "good");
  stop = true;
  EXPECT_EQ(read_headings(list, stop).size(), 1u);  // stopped: the open note's only

  std::vector<Doc> many(2005);
  for (size_t i = 0; i < many.size(); ++i) many[i].path = "/n/" + std::to_string(i) + ".md";
  const auto read = read_list(many, std::string("/n"), std::string("/n/3.md"));
  ASSERT_EQ(read.notes.size(), 2000u);
  EXPECT_EQ(read.notes.back().first, "/n/2000.md");
}

}  // namespace
}  // namespace pennet_editor::view::quick
