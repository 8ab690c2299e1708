#include "base/utf16.h"

#include <gtest/gtest.h>

#include <string>

#include "base/utf8.h"

namespace base::utf16 {
namespace {

// A position inside a character rounds forward, past the character, whichever way it is converted: a byte
// offset inside a UTF-8 sequence counts the whole character, a unit between the halves of a surrogate pair
// gives the byte after the pair. Positions past the end give the end.
TEST(Utf16, PositionsInsideACharacterRoundForward) {
  // a é 中 😀 z: bytes 0, 1-2, 3-5, 6-9, 10; units 0, 1, 2, 3-4 (a surrogate pair), 5; 11 bytes, 6 units.
  const std::string_view text = "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80z";
  struct Bytes {
    std::uint64_t bytes, units;
    const char* what;
  };
  for (const Bytes c :
       {Bytes{0, 0, "start"}, Bytes{1, 1, "before a 2-byte character"}, Bytes{2, 2, "inside a 2-byte character"},
        Bytes{3, 2, "before a 3-byte character"}, Bytes{4, 3, "after the first byte of a 3-byte character"},
        Bytes{5, 3, "before the last byte of a 3-byte character"}, Bytes{6, 3, "before a 4-byte character"},
        Bytes{7, 5, "inside a 4-byte character"}, Bytes{9, 5, "before the last byte of a 4-byte character"},
        Bytes{10, 5, "after a 4-byte character"}, Bytes{11, 6, "end"}, Bytes{12, 6, "past the end"},
        Bytes{99, 6, "far past the end"}})
    EXPECT_EQ(from_utf8(text, c.bytes), c.units) << c.what;

  struct Units {
    std::uint64_t units, bytes;
    const char* what;
  };
  for (const Units c :
       {Units{0, 0, "start"}, Units{1, 1, "a 2-byte character"}, Units{2, 3, "a 3-byte character"},
        Units{3, 6, "a surrogate pair"}, Units{4, 10, "between the halves of a pair"}, Units{5, 10, "after a pair"},
        Units{6, 11, "end"}, Units{7, 11, "past the end"}, Units{99, 11, "far past the end"}})
    EXPECT_EQ(to_utf8(text, c.units), c.bytes) << c.what;
}

TEST(Utf16, PairsSideBySideAndAtTheEnd) {
  const std::string_view pairs = "\xF0\x9F\x98\x80\xF0\x9F\x98\x81";  // 😀😁: units 0-1, 2-3
  EXPECT_EQ(to_utf8(pairs, 1), 4u);
  EXPECT_EQ(to_utf8(pairs, 2), 4u);
  EXPECT_EQ(to_utf8(pairs, 3), 8u);
  EXPECT_EQ(from_utf8(pairs, 5), 4u);
  EXPECT_EQ(from_utf8(pairs, 8), 4u);
  EXPECT_EQ(to_utf8("", 0), 0u);
  EXPECT_EQ(to_utf8("", 3), 0u);
  EXPECT_EQ(from_utf8("", 3), 0u);
}

// Converting a byte offset there and back gives the next character boundary: never a place inside one.
TEST(Utf16, RoundTripLandsOnTheNextBoundary) {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80";  // crosses the 64-byte blocks
  for (std::uint64_t at = 0; at <= text.size() + 1; ++at)
    ASSERT_EQ(to_utf8(text, from_utf8(text, at)), utf8::ceil_boundary(text, at)) << at;
}

}  // namespace
}  // namespace base::utf16
