#include "pennet_doc/utf16.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "base/utf8.h"

namespace pennet_doc::utf16 {
namespace {

// The conversion by its definition: walk the characters from the start.
std::uint64_t walk(std::string_view text, std::uint64_t offset) {
  std::uint64_t units = 0;
  for (std::uint64_t at = 0; at < text.size();) {
    if (units >= offset) return at;
    auto d = base::utf8::decode(text, at);
    units += d.cp > 0xFFFF ? 2 : 1;
    at += d.length;
  }
  return text.size();
}

TEST(Utf16, AstralCharacterCountsTwoUnits) {
  std::string_view text = "a\U0001F600b";  // 1 + 4 + 1 bytes, 1 + 2 + 1 units
  const std::pair<std::uint64_t, std::uint64_t> cases[] = {{0, 0}, {1, 1}, {2, 5}, {3, 5}, {4, 6}, {9, 6}};
  for (auto [units, bytes] : cases) EXPECT_EQ(to_utf8(text, units), bytes) << units;
}

TEST(Utf16, EmptyText) {
  for (std::uint64_t units : {0u, 1u, 100u}) EXPECT_EQ(to_utf8("", units), 0u);
}

// Skipping whole blocks changes no answer: every offset of texts that mix ASCII, accents, CJK and astral
// characters, cut at every place relative to the 64-byte blocks, agrees with the walk.
TEST(Utf16, BlockSkippingMatchesTheWalk) {
  const std::string_view pieces[] = {"plain ascii text ",    "é", "ü",  "中文", "\U0001F600",
                                     "\U0001F44D\U0001F3FD", "ñ", "\n", "x"};
  std::string text;
  std::uint32_t seed = 7;
  while (text.size() < 700) {
    seed = seed * 1664525u + 1013904223u;
    text += pieces[(seed >> 8) % std::size(pieces)];
  }
  // Leading shifts put every kind of character across every block edge.
  for (std::uint64_t shift = 0; shift < 4; ++shift) {
    std::string shifted = std::string(shift, '.') + text;
    std::uint64_t units = walk(shifted, 0);
    for (std::uint64_t at = 0; at < shifted.size(); at = base::utf8::next_boundary(shifted, at))
      units += base::utf8::decode(shifted, at).cp > 0xFFFF ? 2 : 1;
    for (std::uint64_t offset = 0; offset <= units + 2; ++offset)
      ASSERT_EQ(to_utf8(shifted, offset), walk(shifted, offset)) << "shift " << shift << " offset " << offset;
  }
  // A text of emoji only: every block starts inside a character.
  std::string emoji;
  for (int i = 0; i < 100; ++i) emoji += "\U0001F600";
  for (std::uint64_t offset = 0; offset <= 202; ++offset) ASSERT_EQ(to_utf8(emoji, offset), walk(emoji, offset));
}

// UTF-16 units before a byte offset, by the definition: the characters before it, astral ones twice.
std::uint64_t units_before(std::string_view text, std::uint64_t offset) {
  std::uint64_t units = 0;
  for (std::uint64_t at = 0; at < std::min<std::uint64_t>(offset, text.size());
       at += base::utf8::decode(text, at).length)
    units += base::utf8::decode(text, at).cp > 0xFFFF ? 2 : 1;
  return units;
}

// A text of mixed characters of about `size` bytes, so that characters of every length cross 4 KiB edges.
std::string mixed_text(std::uint64_t size) {
  const std::string_view pieces[] = {"plain ascii ", "é", "中文", "\U0001F600", "\n", "x"};
  std::string text;
  std::uint32_t seed = 11;
  while (text.size() < size) {
    seed = seed * 1664525u + 1013904223u;
    text += pieces[(seed >> 8) % std::size(pieces)];
  }
  return text;
}

TEST(Utf16, FromUtf8CountsTheCharactersBefore) {
  std::string_view text = "a\U0001F600b";
  const std::pair<std::uint64_t, std::uint64_t> cases[] = {{0, 0}, {1, 1}, {5, 3}, {6, 4}, {60, 4}};
  for (auto [bytes, units] : cases) EXPECT_EQ(from_utf8(text, bytes), units) << bytes;
}

// The index answers as the free functions do, over several strides, in any order of queries, and forgets
// its counts when the version changes.
TEST(Utf16, IndexAnswersAsTheScan) {
  const std::string text = mixed_text(3 * 4096 + 1000);
  Index index;
  const std::uint64_t total = units_before(text, text.size());
  for (std::uint64_t units = total + 3; units-- > 0;)  // backwards: the index grows at the first query
    ASSERT_EQ(index.to_utf8(text, 1, units), walk(text, units)) << units;
  for (std::uint64_t at = 0; at <= text.size(); at = base::utf8::next_boundary(text, at)) {
    ASSERT_EQ(index.from_utf8(text, 1, at), units_before(text, at)) << at;
    if (at == text.size()) break;
  }
  EXPECT_EQ(index.from_utf8(text, 1, text.size() + 10), total);

  const std::string changed = "\U0001F600" + text;  // two more units before everything
  EXPECT_EQ(index.from_utf8(changed, 2, changed.size()), total + 2);
  EXPECT_EQ(index.to_utf8(changed, 2, 9000), walk(changed, 9000));
  // A text whose length is a whole number of strides, asked at its end.
  const std::string exact(2 * 4096, 'a');
  EXPECT_EQ(index.from_utf8(exact, 3, exact.size()), exact.size());
  EXPECT_EQ(index.to_utf8(exact, 3, exact.size() + 1), exact.size());
}

// Told where each edit began, the index keeps the counts before it; over a gap buffer it answers as over
// the plain text, whatever the edits and wherever the gap.
TEST(Utf16, IndexKeepsTheCountsBeforeAnEdit) {
  std::mt19937 rng(99);
  std::string plain = mixed_text(5 * 4096 + 300);
  NoteText text(plain);
  Index index;
  Index whole;  // told nothing: every version starts it afresh
  const std::string inserts[] = {"a", "\xC3\xA9", "\U0001F600", "\n\n", std::string(5000, 'b')};
  for (std::uint64_t version = 1; version <= 300; ++version) {
    const std::uint64_t at = base::utf8::floor_boundary(plain, rng() % (plain.size() + 1));
    const std::uint64_t end = base::utf8::floor_boundary(plain, std::min<std::uint64_t>(plain.size(), at + rng() % 9));
    const std::string& with = inserts[rng() % std::size(inserts)];
    text.replace(at, end - at, with);
    plain.replace(at, end - at, with);
    index.edited(version, at);
    for (int q = 0; q < 4; ++q) {
      const std::uint64_t units = rng() % (plain.size() + 5);
      const std::uint64_t offset = rng() % (plain.size() + 5);
      ASSERT_EQ(index.to_utf8(text, version, units), whole.to_utf8(plain, version, units)) << version;
      ASSERT_EQ(whole.to_utf8(plain, version, units), walk(plain, units)) << version;
      ASSERT_EQ(index.from_utf8(text, version, offset), units_before(plain, offset)) << version;
    }
  }
}

}  // namespace
}  // namespace pennet_doc::utf16
