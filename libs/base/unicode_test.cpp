/*
 * Checks grapheme and word segmentation, case mapping, character properties, display widths and
 * trimming against known texts, with expected positions given as UTF-8 byte offsets. Most tests
 * run small tables or single calls; the last one sweeps the code points and compares to_lower with
 * ICU itself. Inputs are often spelled as byte escapes, so the offsets can be counted from the
 * source.
 */
#include "base/unicode.h"

#include <gtest/gtest.h>

#include "base/utf8.h"

#include <unicode/ucasemap.h>

namespace base::unicode {
namespace {

TEST(Graphemes, ClustersThatAreOneCharacterToTheReader) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<uint64_t> boundaries;
  };
  const std::string family =
      "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";  // 👩‍👩‍👧
  const std::string accented = "e\xCC\x81\xCC\xA3";                                // e + acute + dot below
  // Offsets count bytes, not characters. Each regional indicator takes four bytes and two of them
  // form a flag, so four indicators give boundaries at 0, 8 and 16, with none at 4 or 12. The
  // empty text still has the single boundary 0.
  const Case cases[] = {
      {"zwj emoji", family + "x", {0, family.size(), family.size() + 1}},
      {"combining marks", accented + "a", {0, accented.size(), accented.size() + 1}},
      {"crlf is one", "a\r\nb", {0, 1, 3, 4}},
      {"flags pair up", "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", {0, 8, 16}},
      {"empty", "", {0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(grapheme_boundaries(c.text), c.boundaries) << c.name;
  }
  // The family and the accented letter are one cluster each, however many code points they hold.
  EXPECT_EQ(grapheme_count(family + accented), 2u);
}

TEST(Graphemes, StepsForwardAndBackOverWholeClusters) {
  const std::string family = "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";  // 👩‍👧
  const std::string text = "a" + family + "e\xCC\x81" + "b";
  // The clusters take 1, 11, 3 and 1 bytes, so the boundaries are 0, 1, 12, 15 and 16. Each
  // neighbouring pair is then walked in both directions, which ties the stepping functions to the
  // full scan.
  const auto bounds = grapheme_boundaries(text);
  for (size_t i = 0; i + 1 < bounds.size(); ++i) {
    EXPECT_EQ(next_grapheme(text, bounds[i]), bounds[i + 1]);
    EXPECT_EQ(prev_grapheme(text, bounds[i + 1]), bounds[i]);
  }
  EXPECT_EQ(next_grapheme(text, text.size()), text.size());
  EXPECT_EQ(prev_grapheme(text, 0), 0u);
  // A long run of combining marks is still one cluster, longer than the look-around window.
  std::string long_cluster = "x";
  // One byte for the x and 100 marks of two bytes make 201 bytes. The first window of 64 bytes
  // ends inside the cluster, so both directions must widen to 256 before they can answer 201 and
  // 0.
  for (int i = 0; i < 100; ++i) long_cluster += "\xCC\x81";
  EXPECT_EQ(next_grapheme(long_cluster + "y", 0), long_cluster.size());
  EXPECT_EQ(prev_grapheme(long_cluster, long_cluster.size()), 0u);
}

TEST(Words, BoundariesAndWordSegments) {
  // The comma and the blank are segments of their own, so eight bytes give five boundaries and
  // four segments.
  EXPECT_EQ(word_boundaries("foo, bar"), (std::vector<uint64_t>{0, 3, 4, 5, 8}));
  EXPECT_EQ(word_boundaries("a\r\nb"), (std::vector<uint64_t>{0, 1, 3, 4}));
  auto segs = word_segments("foo, bar");
  ASSERT_EQ(segs.size(), 4u);
  EXPECT_TRUE(segs[0].is_word);
  EXPECT_FALSE(segs[1].is_word);
  EXPECT_FALSE(segs[2].is_word);
  EXPECT_TRUE(segs[3].is_word);
  // Offsets refer to the whole text, not to the segment before: "bar" covers bytes 5 to 8, end
  // excluded.
  EXPECT_EQ(segs[3].start, 5u);
  EXPECT_EQ(segs[3].end, 8u);
}

TEST(Case, FullLowercaseMapping) {
  // U+0130 (I with dot above) lowercases to "i" + U+0307: 'é' + U+0130 gives three characters.
  std::string lowered = lowercase("\xC3\x89\xC4\xB0");
  EXPECT_EQ(lowered, "\xC3\xA9i\xCC\x87");
  auto l = to_lower(0x130);
  ASSERT_EQ(l.count, 2);
  EXPECT_EQ(l.cps[0], U'i');
  EXPECT_EQ(l.cps[1], U'\u0307');
  EXPECT_EQ(lowercase("ABC def"), "abc def");
  // A character outside ASCII can lowercase into ASCII, here from three UTF-8 bytes to one, so the
  // mapping may shorten a text.
  EXPECT_EQ(to_lower(U'\u212A').cps[0], U'k');  // Kelvin sign
  // The literal is split because a hex escape takes as many hex digits as follow, and the "e"
  // would be read as part of \x9F. Folding turns the one sharp s into two letters.
  EXPECT_EQ(fold_case("Stra\xC3\x9F"
                      "e"),
            "strasse");
}

TEST(Properties, CategoriesAndWidths) {
  struct Case {
    char32_t cp;
    bool space, alpha, numeric;
    uint32_t width;
  };
  // The columns are independent: the ideographic space is both white space and two columns wide,
  // and the fullwidth A is alphabetic and wide.
  const Case cases[] = {
      {U' ', true, false, false, 1},       {U'\u00A0', true, false, false, 1},  {U'\u3000', true, false, false, 2},
      {U'a', false, true, false, 1},       {U'\u4E2D', false, true, false, 2},  {U'7', false, false, true, 1},
      {U'\u2167', false, true, true, 1},   // Roman numeral eight: Nl, and Alphabetic
      {U'\u00BD', false, false, true, 1},  // vulgar fraction: No
      {U'\u0301', false, false, false, 0}, {U'\u200B', false, false, false, 0}, {U'\uFF21', false, true, false, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_white_space(c.cp), c.space) << std::hex << uint32_t(c.cp);
    EXPECT_EQ(is_alphabetic(c.cp), c.alpha) << std::hex << uint32_t(c.cp);
    EXPECT_EQ(is_numeric(c.cp), c.numeric) << std::hex << uint32_t(c.cp);
    EXPECT_EQ(char_width(c.cp), c.width) << std::hex << uint32_t(c.cp);
  }
  // The widths add up as 2 + 1 + 1 + 0: the combining accent adds nothing to its letter. The
  // literal is split so that "a" and "e" are not read as hex digits of the escapes before them.
  EXPECT_EQ(display_width("\xE4\xB8\xAD"
                          "a"
                          "e\xCC\x81"),
            4u);  // 中 a é(decomposed)
  EXPECT_TRUE(is_punctuation(U'!'));
  EXPECT_TRUE(is_symbol(U'$'));
}

TEST(Properties, TrimWhiteSpace) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {" \t\n", ""},
      {"a", "a"},
      {"  a b  ", "a b"},
      {"\u3000x\u00A0", "x"},
      {"\r\nx\u2028", "x"},
      {"\u200Bx", "\u200Bx"},  // a zero-width space is no White_Space
  };
  for (const auto& [text, trimmed] : cases) {
    std::string_view t = trim_white_space(text);
    EXPECT_EQ(t, trimmed) << text;
    // The result must be a view into the input, not into a copy that could be gone by now. An
    // empty result has no bytes to place, so its pointer is not checked.
    EXPECT_TRUE(t.empty() || (t.data() >= text.data() && t.data() + t.size() <= text.data() + text.size()));
  }
}

}  // namespace
}  // namespace base::unicode

namespace base::unicode {
namespace {

// to_lower is a fast context-free mapping; it must agree with ICU's full lowercasing of each character on
// its own, for every code point.
TEST(Case, ToLowerAgreesWithFullMappingEverywhere) {
  UErrorCode status = U_ZERO_ERROR;
  UCaseMap* map = ucasemap_open("", U_FOLD_CASE_DEFAULT, &status);
  ASSERT_FALSE(U_FAILURE(status));
  int differences = 0;
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    // Surrogates have no UTF-8 form; utf8::encode would turn each into U+FFFD and compare the
    // wrong character.
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    std::string one = utf8::encode(cp);
    char buf[32];
    // ICU functions do nothing when the status passed in already holds a failure, so each call
    // starts from a cleared one.
    status = U_ZERO_ERROR;
    // The character is mapped alone, so rules that look at neighbours cannot apply: a capital
    // sigma gives the ordinary small sigma, as to_lower does.
    int32_t n = ucasemap_utf8ToLower(map, buf, sizeof buf, one.data(), static_cast<int32_t>(one.size()), &status);
    ASSERT_FALSE(U_FAILURE(status));
    auto l = to_lower(cp);
    std::string ours;
    for (uint8_t k = 0; k < l.count; ++k) utf8::append(ours, l.cps[k]);
    // The counter moves on only when the strings differ. The first four differences are reported
    // by code point and later ones are just counted, so a broad mismatch does not flood the log.
    if (ours != std::string(buf, static_cast<size_t>(n)) && ++differences < 5)
      ADD_FAILURE() << std::hex << uint32_t(cp);
  }
  ucasemap_close(map);
  EXPECT_EQ(differences, 0);
}

}  // namespace
}  // namespace base::unicode
