#include "pennet_doc/utf16.h"

#include <gtest/gtest.h>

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
  const std::string_view pieces[] = {"plain ascii text ", "é", "ü", "中文", "\U0001F600", "\U0001F44D\U0001F3FD",
                                     "ñ", "\n", "x"};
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

}  // namespace
}  // namespace pennet_doc::utf16
