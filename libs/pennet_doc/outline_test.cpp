#include "pennet_doc/outline.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/unicode.h"
#include "base/utf8.h"

namespace pennet_doc::outline {
namespace {

std::vector<OutlineItem> outline_of(std::string_view text) {
  Blocks parsed = block::parse_blocks(text, true);
  return outline(text, parsed.blocks);
}

TEST(Outline, HeadingsWithTheirPlainText) {
  EXPECT_EQ(outline_of("para\n\n## **Plan** `x`\n"), (std::vector<OutlineItem>{{"Plan x", 9, 2}}));
  EXPECT_EQ(outline_of("#\n"), (std::vector<OutlineItem>{{"", 1, 1}}));
  EXPECT_EQ(outline_of("Two\nlines\n==="), (std::vector<OutlineItem>{{"Two lines", 0, 1}}));
  EXPECT_EQ(outline_of("# a  [link](u)\t b #\n\ntext\n\n###### six"),
            (std::vector<OutlineItem>{{"a link b", 2, 1}, {"six", 34, 6}}));
  EXPECT_EQ(outline_of("- # in a list\n"), (std::vector<OutlineItem>{{"in a list", 4, 1}}));
  EXPECT_EQ(outline_of("no headings\n\n---\n"), std::vector<OutlineItem>{});
}

using Hits = std::vector<Range>;

TEST(Find, Cases) {
  struct Case {
    std::string_view query, text;
    std::size_t limit;
    Hits hits;
  };
  const Case cases[] = {
      {"ab", "ABab aB", 10000, {{0, 2}, {2, 4}, {5, 7}}},
      {"aa", "aaa", 10000, {{0, 2}}},  // hits never overlap
      {"a", "aaaa", 2, {{0, 1}, {1, 2}}},
      {"", "abc", 10000, {}},
      {"abcd", "abc", 10000, {}},
      {"é", "É", 10000, {{0, 2}}},
      {"ÉT", "été", 10000, {{0, 3}}},
      {"k", "\u212A", 10000, {}},  // an ASCII query never matches the Kelvin sign
      {"ék", "é\u212A", 10000, {{0, 5}}},
      {"éi", "é\u0130", 10000, {}},  // the query ends inside the lowercase of U+0130
      {"é\u0130", "é\u0130", 10000, {{0, 4}}},
      {"éi\u0307", "é\u0130", 10000, {{0, 4}}},
      {"x", "", 10000, {}},
      {"é", "éé", 0, {}},
      {"b", "ab\u00C4B", 10000, {{1, 2}, {4, 5}}},  // non-ASCII bytes of the text are skipped
      {"ü", "aüÜü", 10000, {{1, 3}, {3, 5}, {5, 7}}},
  };
  for (const Case& c : cases) EXPECT_EQ(find_all(c.text, c.query, c.limit), c.hits) << c.query << " in " << c.text;
}

// The sixteen-byte scan of ASCII queries agrees with a byte-by-byte reading, wherever the hits fall.
TEST(Find, AsciiAcrossBlocks) {
  std::string text;
  std::uint32_t seed = 3;
  while (text.size() < 600) {
    seed = seed * 1664525u + 1013904223u;
    text += "xyAbé-aB"[(seed >> 8) % 8];
  }
  for (std::string_view query : {"ab", "A", "b-", "aba", "-"}) {
    Hits expected;
    for (std::uint64_t at = 0; at + query.size() <= text.size();) {
      bool same = true;
      for (std::uint64_t k = 0; k < query.size(); ++k)
        same = same && std::tolower(text[at + k]) == std::tolower(query[k]);
      if (same) {
        expected.push_back({at, at + query.size()});
        at += query.size();
      } else {
        ++at;
      }
    }
    EXPECT_EQ(find_all(text, query, 10000), expected) << query;
  }
}

// Non-ASCII queries: a hit is the shortest run of whole characters, from the first boundary on, whose
// lowercase equals the query's; the scan that skips ASCII bytes agrees with trying every boundary.
TEST(Find, NonAsciiAcrossBlocks) {
  const std::string_view pieces[] = {"x", "É", "é", "K", "\u212A", "k", " ", "ü", "Ü", "\u0130", "i"};
  std::string text;
  std::uint32_t seed = 11;
  while (text.size() < 600) {
    seed = seed * 1664525u + 1013904223u;
    text += pieces[(seed >> 8) % std::size(pieces)];
  }
  for (std::string_view query : {"éK", "ü", "kü", "\u212Aé", "i\u0307", "\u0130x"}) {
    const std::string lowered = base::unicode::lowercase(query);
    Hits expected;
    for (std::uint64_t at = 0; at < text.size();) {
      std::uint64_t end = at;
      std::optional<std::uint64_t> hit;
      for (int n = 0; n < 8 && end < text.size() && !hit; ++n) {
        end = base::utf8::next_boundary(text, end);
        if (base::unicode::lowercase(text.substr(at, end - at)) == lowered) hit = end;
      }
      if (hit) {
        expected.push_back({at, *hit});
        at = *hit;
      } else {
        at = base::utf8::next_boundary(text, at);
      }
    }
    EXPECT_FALSE(expected.empty()) << query;
    EXPECT_EQ(find_all(text, query, 10000), expected) << query;
  }
}

}  // namespace
}  // namespace pennet_doc::outline
