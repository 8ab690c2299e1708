#include <random>

#include <gtest/gtest.h>

#include "base/gcc_warnings.h"
#include "pennet_editor/view/quick.h"

namespace pennet_editor::view::quick {
namespace {

Doc doc(std::string path, std::string name, std::optional<uint64_t> recent = std::nullopt,
        std::optional<int64_t> modified = std::nullopt) {
  Doc d;
  d.recent = recent;
  d.path = std::move(path);
  d.name = std::move(name);
  d.folder = "Notes";
  if (modified) d.modified = pennet_doc::FileTime{*modified, 0};
  return d;
}

Head head(std::string path, std::string text, uint64_t offset, std::string snippet = "") {
  return Head{std::move(path), std::move(text), "note", std::move(snippet), offset};
}

std::string label(pennet_doc::FileTime t) { return "t" + std::to_string(t.sec); }

Ranked ranked(const std::vector<Doc>& docs, const std::optional<std::vector<Head>>& heads, std::string_view query,
              std::optional<std::string> open = std::nullopt) {
  Kept kept;
  kept.keep_docs(docs);
  if (heads) kept.keep_heads(*heads);
  return rank(docs, heads, kept, query, open, "Notes", label);
}

std::vector<std::string> texts(const Ranked& r) {
  std::vector<std::string> out;
  for (const auto& h : r.hits) out.push_back(h.text);
  return out;
}

// A blank query lists the recent notes by recent position, then by modification time, newest first (absent
// last), leaving out the open note; the rows come in that order.
TEST(Rank, WhiteSpaceIsTheRecentMode) {
  const std::vector<Doc> docs = {doc("/n/a.md", "A", std::nullopt, 10),
                                 doc("/n/b.md", "B", 1),
                                 doc("/n/c.md", "C", std::nullopt, 30),
                                 doc("/n/d.md", "D", 0),
                                 doc("/n/e.md", "E"),
                                 doc("/n/open.md", "Open", 2)};
  const Ranked r = ranked(docs, std::nullopt, " \t\u3000", "/n//open.md");
  EXPECT_EQ(r.title, "Recent");
  EXPECT_EQ(texts(r), (std::vector<std::string>{"D", "B", "C", "A", "E"}));
  EXPECT_EQ(r.hits[2].detail, "Notes · t30");
  EXPECT_EQ(r.hits[4].detail, "Notes");
  EXPECT_TRUE(r.hits[0].ranges.empty());
}

// "#" alone matches every heading with 0; the open note's score 5, so they lead; 50 are kept, in order.
TEST(Rank, HashListsHeadingsOpenNoteFirst) {
  std::vector<Head> heads;
  PENNET_GCC12_FALSE_RESTRICT_BEGIN
  for (uint64_t i = 0; i < 60; ++i) heads.push_back(head("/n/other.md", "H" + std::to_string(i), i));
  PENNET_GCC12_FALSE_RESTRICT_END
  heads.push_back(head("/n/open.md", "Mine", 7, "after"));
  const Ranked r = ranked({}, heads, "#", "/n/open.md");
  EXPECT_EQ(r.title, "Headings in Notes");
  ASSERT_EQ(r.hits.size(), 50u);
  EXPECT_EQ(r.hits[0].text, "Mine");
  EXPECT_EQ(r.hits[0].offset, 7u);
  EXPECT_EQ(r.hits[0].snippet, "after");
  EXPECT_EQ(r.hits[1].text, "H0");
  EXPECT_EQ(r.hits[49].text, "H48");
  EXPECT_EQ(r.hits[1].snippet, std::nullopt);
  EXPECT_EQ(r.hits[1].detail, "note");
}

// While the heading read runs there are no heading rows, and the title says so.
TEST(Rank, HeadingsPendingAndLabels) {
  EXPECT_EQ(ranked({}, std::nullopt, "# plan").title, "Reading headings…");
  EXPECT_TRUE(ranked({}, std::nullopt, "# plan").hits.empty());
  Kept kept;
  const std::vector<Head> heads = {head("/n/a.md", "Plan", 3)};
  kept.keep_heads(heads);
  const Ranked r = rank({}, heads, kept, "#  pla ", std::nullopt, "this document", label);
  EXPECT_EQ(r.title, "Headings in this document");
  ASSERT_EQ(r.hits.size(), 1u);
  EXPECT_EQ(r.hits[0].ranges, (std::vector<Range>{{0, 3}}));
}

// A query matching only the file name lists the note 10 below, unhighlighted; the newest recent notes gain
// 20 − min(p, 20).
TEST(Rank, NoteModeFileNamesAndRecentBonus) {
  const std::vector<Doc> docs = {doc("/n/Ideas.md", "Ideas"), doc("/n/Plan.txt", "Plan")};
  const Ranked r = ranked(docs, std::nullopt, "md");
  EXPECT_EQ(r.title, "Files");
  ASSERT_EQ(r.hits.size(), 1u);
  EXPECT_EQ(r.hits[0].text, "Ideas");
  EXPECT_TRUE(r.hits[0].ranges.empty());

  // "Ideas.md" against "md": 140 − 1 = 139, less 10; "notes" scores 170 against "note".
  struct BonusCase {
    std::optional<uint64_t> recent;
    std::vector<std::string> order;
  };
  const BonusCase cases[] = {
      {std::nullopt, {"notes", "Ideas"}},
      {0, {"notes", "Ideas"}},   // 129 + 20 < 170
      {19, {"notes", "Ideas"}},  // + 1
      {25, {"notes", "Ideas"}},  // nothing
  };
  for (const auto& c : cases) {
    const std::vector<Doc> two = {doc("/n/Ideas.md", "Ideas", c.recent), doc("/n/notes.md", "notes")};
    EXPECT_EQ(texts(ranked(two, std::nullopt, "n")), (std::vector<std::string>{"notes"}));
  }
  // The bonus decides between equal names: 170 + 20 − p.
  const std::vector<Doc> same = {doc("/n/x1.md", "Plan", 30), doc("/n/x2.md", "Plan", 5), doc("/n/x3.md", "Plan", 19),
                                 doc("/n/x4.md", "Plan")};
  const Ranked b = ranked(same, std::nullopt, "plan");
  std::vector<std::string> paths;
  for (const auto& h : b.hits) paths.push_back(h.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"/n/x2.md", "/n/x3.md", "/n/x1.md", "/n/x4.md"}));
}

// Equal scores keep candidate order, also across the cut at 50 (every "my note i" scores 139).
TEST(Rank, EqualScoresKeepCandidateOrderAcrossTheCut) {
  std::vector<Doc> docs;
  for (int i = 0; i < 80; ++i) docs.push_back(doc("/n/" + std::to_string(i) + ".md", "my note " + std::to_string(i)));
  docs.insert(docs.begin() + 60, doc("/n/best.md", "note"));
  const Ranked r = ranked(docs, std::nullopt, "note");
  ASSERT_EQ(r.hits.size(), 50u);
  EXPECT_EQ(r.hits[0].text, "note");
  for (size_t i = 1; i < 50; ++i) EXPECT_EQ(r.hits[i].text, "my note " + std::to_string(i - 1));
}

// The ranking through kept forms equals one that scores the raw names and file names anew with score().
TEST(Rank, KeptFormsRankAsRawScores) {
  std::mt19937 rng(11);
  static const char* const parts[] = {"Plan", "plän", "日本", "Notes", "İzmir", "ÉTÉ", "q3", "🙂", "a_b", " "};
  std::vector<Doc> docs;
  for (int i = 0; i < 400; ++i) {
    std::string name;
    for (int k = int(rng() % 4); k >= 0; --k) name += parts[rng() % std::size(parts)];
    docs.push_back(doc("/n/" + std::to_string(i) + parts[rng() % std::size(parts)] + ".md", name,
                       rng() % 3 == 0 ? std::optional<uint64_t>(rng() % 30) : std::nullopt));
  }
  for (const char* q : {"p", "pl", "zm", "本", "md", "ete", "q3 n", "zzz"}) {
    std::vector<std::pair<int32_t, size_t>> expected;
    for (size_t i = 0; i < docs.size(); ++i) {
      int32_t s;
      if (auto m = score(docs[i].name, q)) s = m->score;
      else if (auto f = score(last_component(docs[i].path), q)) s = f->score - 10;
      else continue;
      if (docs[i].recent) s += 20 - int32_t(std::min<uint64_t>(*docs[i].recent, 20));
      expected.emplace_back(-s, i);
    }
    std::stable_sort(expected.begin(), expected.end(), [](auto& a, auto& b) { return a.first < b.first; });
    if (expected.size() > 50) expected.resize(50);
    const Ranked r = ranked(docs, std::nullopt, q);
    ASSERT_EQ(r.hits.size(), expected.size()) << q;
    for (size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(r.hits[k].path, docs[expected[k].second].path) << q;
  }
}

}  // namespace
}  // namespace pennet_editor::view::quick
