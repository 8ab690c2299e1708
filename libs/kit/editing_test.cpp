#include "kit/editing.h"

#include <gtest/gtest.h>

namespace kit::editing {
namespace {

// Word motion stops after a run holding a letter or digit; runs of only blanks or punctuation are crossed.
TEST(Editing, WordMotion) {
  struct Case {
    const char* text;
    uint64_t from;
    uint64_t next, prev;
  };
  const Case cases[] = {
      {"foo_bar baz", 0, 7, 0},
      {"foo_bar baz", 7, 11, 0},
      {"foo_bar baz", 8, 11, 0},
      {"foo_bar baz", 11, 11, 8},
      {"a -- b", 1, 6, 0},  // the dashes are crossed
      {"a -- b", 5, 6, 0},
      {"x 42.5 y", 2, 6, 0},  // a number is one word
      {"--", 0, 2, 0},        // nothing to stop at: the edges
      {"日本語 テキスト", 0, 9, 0},
      {"", 0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(next_word(c.text, c.from), c.next) << c.text << " from " << c.from;
    EXPECT_EQ(prev_word(c.text, c.from), c.prev) << c.text << " from " << c.from;
  }
}

TEST(Editing, WordUnderAPosition) {
  EXPECT_EQ(word_at("hello brave world", 8), (std::pair<uint64_t, uint64_t>{6, 11}));
  EXPECT_EQ(word_at("hello brave world", 5), (std::pair<uint64_t, uint64_t>{5, 6}));  // the space
  EXPECT_EQ(word_at("hello brave world", 17), (std::pair<uint64_t, uint64_t>{12, 17}));
  EXPECT_EQ(word_at("", 0), (std::pair<uint64_t, uint64_t>{0, 0}));
}

TEST(Editing, LineBreaksBecomeSpaces) {
  EXPECT_EQ(single_line("a\r\nb\nc\rd"), "a b c d");
  EXPECT_EQ(single_line("\n\n"), "  ");
  EXPECT_EQ(single_line("x\xE2\x80\xA8y\xE2\x80\xA9z"), "x y z");
  EXPECT_EQ(single_line("tab\tstays é"), "tab\tstays é");
}

// Graphemes: a combining mark and a ZWJ sequence are one step each.
TEST(Editing, CharactersAreGraphemes) {
  const std::string text = "e\xCC\x81x\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB";
  EXPECT_EQ(next_char(text, 0), 3u);
  EXPECT_EQ(next_char(text, 4), text.size());
  EXPECT_EQ(prev_char(text, text.size()), 4u);
}

}  // namespace
}  // namespace kit::editing
