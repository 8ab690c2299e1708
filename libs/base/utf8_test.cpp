/*
 * Checks the UTF-8 helpers on hand-written byte strings: lossy decoding of malformed input, the
 * offset where validity ends, moves between character boundaries, and encoding followed by
 * decoding. Each test builds its own data and shares no state; the bytes EF BF BD in expected
 * output are U+FFFD.
 */
#include "base/utf8.h"

#include <gtest/gtest.h>

namespace base::utf8 {
namespace {

TEST(Utf8, LossyDecodingReplacesEachMaximalSubpartOnce) {
  struct Case {
    std::string in;
    std::string out;
  };
  // Some literals are split before the letter b because a hex escape takes every hex digit after
  // it: \x98b would be one escape, not two characters.
  const Case cases[] = {
      {"ok", "ok"},
      {"a\xF0\x9F\x98", "a\xEF\xBF\xBD"},  // truncated 4-byte sequence: one U+FFFD
      {"\xF0\x9F\x98"
       "b",
       "\xEF\xBF\xBD"
       "b"},                                                                     // ... also before more text
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                                  // overlong: each byte on its own
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},                  // surrogate: three
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
      {"\xE2\x82", "\xEF\xBF\xBD"},                                              // truncated 3-byte sequence
      {"\x80x", "\xEF\xBF\xBDx"},                                                // lone continuation byte
      {"\xC3\xA9\xF0\x9F\x98\x80", "\xC3\xA9\xF0\x9F\x98\x80"},                  // valid text unchanged
  };
  for (const auto& c : cases) EXPECT_EQ(decode_lossy(c.in), c.out) << testing::PrintToString(c.in);
}

TEST(Utf8, ValidityAndFirstInvalidByte) {
  EXPECT_TRUE(is_valid(""));
  EXPECT_TRUE(is_valid("plain ascii text that is longer than eight bytes"));
  EXPECT_TRUE(is_valid("\xC3\xA9t\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80"));
  EXPECT_EQ(valid_up_to("abcdefghij\xFFxyz"), 10u);
  // The offset is that of the unfinished sequence's lead byte, 2, not the end of the text at 4.
  EXPECT_EQ(valid_up_to("ab\xE2\x82"), 2u);
}

TEST(Utf8, BoundariesAroundMultibyteCharacters) {
  const std::string s = "a\xC3\xA9\xF0\x9F\x98\x80z";  // a é 😀 z: offsets 0 1 3 7 8
  EXPECT_EQ(floor_boundary(s, 2), 1u);
  EXPECT_EQ(floor_boundary(s, 6), 3u);
  EXPECT_EQ(ceil_boundary(s, 4), 7u);
  EXPECT_EQ(floor_boundary(s, 100), s.size());
  EXPECT_EQ(next_boundary(s, 1), 3u);
  EXPECT_EQ(next_boundary(s, 3), 7u);
  EXPECT_EQ(prev_boundary(s, 7), 3u);
  EXPECT_EQ(prev_boundary(s, 3), 1u);
  EXPECT_TRUE(is_boundary(s, 7));
  EXPECT_FALSE(is_boundary(s, 5));
  EXPECT_EQ(decode(s, 3).cp, U'\U0001F600');
  EXPECT_EQ(decode_before(s, 7).cp, U'\U0001F600');
}

TEST(Utf8, EncodeRoundTripsAndRefusesSurrogates) {
  // One code point for each length from 1 to 4 bytes, and the last one Unicode allows.
  for (char32_t cp : {U'A', U'\u00E9', U'\u4E2D', U'\U0001F600', U'\U0010FFFF'}) {
    std::string e = encode(cp);
    EXPECT_EQ(e.size(), encoded_length(cp));
    EXPECT_EQ(decode(e, 0).cp, cp);
  }
  // A surrogate comes back as U+FFFD, so it cannot round-trip and stays out of the loop.
  EXPECT_EQ(encode(0xD800), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace base::utf8
