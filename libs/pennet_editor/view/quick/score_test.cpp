#include <random>

#include <gtest/gtest.h>

#include "pennet_editor/view/quick.h"

namespace pennet_editor::view::quick {
namespace {

struct ScoreCase {
  std::string text;
  std::string query;
  std::optional<Match> expected;
};

// The substring case scores 170 at the start, 140 after a non-alphanumeric and 100 inside a word, less an
// eighth of the length; the subsequence case 9 or 1 per character (+5 in a run), less a tenth.
TEST(Score, Table) {
  const ScoreCase cases[] = {
      {"notes", "note", Match{170, {{0, 4}}}},
      {"Meeting notes", "note", Match{139, {{8, 12}}}},
      {"Keynote", "note", Match{100, {{3, 7}}}},
      {"Project plan", "pp", Match{17, {{0, 1}, {8, 9}}}},
      {"abc", "ac", Match{10, {{0, 1}, {2, 3}}}},
      {"a_bc", "abc", Match{24, {{0, 1}, {2, 4}}}},
      {"Groceries", "xyz", std::nullopt},
      // Seven characters lose nothing to the length, eight lose one.
      {"Keynote", "note", Match{100, {{3, 7}}}},
      {"Workbook", "book", Match{99, {{4, 8}}}},
      // Ranges are bytes of the text; accents lower and count as letters.
      {"Überblick", "üb", Match{169, {{0, 3}}}},
      {"Cafébar", "bar", Match{100, {{5, 8}}}},
      {"", "a", std::nullopt},
      {"a", "", Match{0, {}}},
      // İ lowers to "i̇" as a whole string; one for one it is i on both sides, so the name finds itself.
      {"İzmir", "İzmir", Match{170, {{0, 6}}}},
      {"İzmir", "izmir", Match{170, {{0, 6}}}},
      // A final Σ lowers to σ on both sides, whatever follows.
      {"ΟΔΟΣ", "οδοσ", Match{170, {{0, 8}}}},
      // Subsequence over multi-byte characters: 日 at the start (9), 語 after 本 (alphabetic, +1, +5 in a run).
      {"日本語メモ", "日語", Match{10, {{0, 3}, {6, 9}}}},
      {"x", "xy", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " / " + c.query);
    EXPECT_EQ(score(c.text, c.query), c.expected);
  }
}

// A random mix of ASCII, accents, CJK, emoji and case pairs with special lowercase mappings.
std::string random_text(std::mt19937& rng, size_t max_chars) {
  static const char* const pieces[] = {"a", "b", "N",  "o",  "T",    "e",           " ", "_", "-", ".",
                                       "1", "É", "é",  "ü",  "Ü",    "ß",           "İ", "I", "ı", "Σ",
                                       "σ", "ς", "日", "本", "🙂", "👩‍💻", "Ǆ", "ǅ", "K"};
  std::uniform_int_distribution<size_t> len(0, max_chars), pick(0, std::size(pieces) - 1);
  std::string s;
  for (size_t i = len(rng); i > 0; --i) s += pieces[pick(rng)];
  return s;
}

// Kept forms made once and scored against many queries give what score() gives on the raw texts, and
// every range covers whole characters in ascending order.
TEST(Score, KeptFormsAgreeOnAGeneratedCorpus) {
  std::mt19937 rng(7);
  std::vector<std::string> texts;
  for (int i = 0; i < 300; ++i) texts.push_back(random_text(rng, 24));
  std::vector<Lowered> kept;
  for (const auto& t : texts) kept.push_back(lower(t));
  int matched = 0;
  for (int k = 0; k < 120; ++k) {
    const std::string q = random_text(rng, k % 10 == 0 ? 40 : 3);
    const Query lq = lower_query(q);
    for (size_t i = 0; i < texts.size(); ++i) {
      const auto fresh = score(texts[i], q);
      ASSERT_EQ(score(kept[i], lq), fresh) << texts[i] << " / " << q;
      if (!fresh) continue;
      ++matched;
      uint64_t last = 0;
      for (const auto& r : fresh->ranges) {
        EXPECT_LE(last, r.start);
        EXPECT_LT(r.start, r.end);
        EXPECT_TRUE(r.end == texts[i].size() || (static_cast<unsigned char>(texts[i][r.end]) & 0xC0) != 0x80);
        last = r.end;
      }
    }
  }
  EXPECT_GT(matched, 1000);  // the corpus exercises matches, not only misses
}

}  // namespace
}  // namespace pennet_editor::view::quick
