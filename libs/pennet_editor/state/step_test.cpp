#include <gtest/gtest.h>

#include "pennet_editor/state.h"

namespace pennet_editor::state {
namespace {

struct StepCase {
  std::string text;
  Offset from;
  Direction direction;
  Unit unit;
  Offset to;
};

constexpr auto F = Direction::Forward, B = Direction::Backward;
constexpr auto G = Unit::Grapheme, W = Unit::Word;

void check(const std::vector<StepCase>& cases) {
  for (const auto& c : cases) {
    const Document doc(c.text);
    EXPECT_EQ(doc.step(c.from, c.direction, c.unit), c.to)
        << c.text << " from " << c.from << (c.direction == F ? " forward" : " backward")
        << (c.unit == W ? " by word" : "");
  }
}

// Markup the view reveals next to the caret is crossed one character at a time.
TEST(Step, RevealedMarkupCharacterByCharacter) {
  check({
      {"a **b** c", 1, F, G, 2},  // in front of the first asterisk, which now shows
      {"a **b** c", 2, F, G, 3},  // between the asterisks
      {"a **b** c", 8, B, G, 7},  // right after the closing asterisks
      {"a **b** c", 0, F, G, 1},
      {"a **b** c", 4, F, G, 5},
      {"a **b** c", 7, F, G, 8},
  });
}

TEST(Step, BlankLinesAreNoTargets) {
  check({
      {"one\n\ntwo", 3, F, G, 5},
      {"one\n\ntwo", 5, B, G, 3},
      {"one\n\ntwo", 4, F, G, 5},
      {"one\n\ntwo", 4, B, G, 3},
      {"one\n\ntwo", 8, F, G, 8},  // nowhere to go
      {"one\n\ntwo", 0, B, G, 0},
      {"\n\n\n", 1, F, G, 1},
  });
}

TEST(Step, ByWord) {
  check({
      {"foo, bar", 0, F, W, 3},
      {"foo, bar", 8, B, W, 5},
      {"foo, bar", 3, F, W, 8},
      {"foo, bar", 5, B, W, 0},
      {"foo bar baz", 4, F, W, 7},
      {"foo bar baz", 7, B, W, 4},
      {"x 12.5 y", 0, F, W, 1},
      {"x 12.5 y", 1, F, W, 6},  // a number is one word
      {"# Hi there", 2, F, W, 4},
  });
}

TEST(Step, GraphemeClusters) {
  const std::string combining = "e\xCC\x81x";                                 // e + combining acute, x
  const std::string family = "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";  // woman ZWJ girl
  check({
      {combining, 0, F, G, 3},
      {combining, 3, B, G, 0},
      {family + "!", 0, F, G, family.size()},
      {family + "!", family.size(), B, G, 0},
  });
}

// The continuation line of an item or a quote starts with a hidden line prefix. A step over the line break
// lands after the prefix, never in front of it, where typed text would break the item or the quote.
TEST(Step, HiddenPrefixesAreJumped) {
  check({
      {"- ab\n  cd", 4, F, G, 7},
      {"- ab\n  cd", 7, F, G, 8},
      {"- ab\n  cd", 7, B, G, 4},
      {"- ab\n  cd", 2, F, W, 4},
      {"- ab\n  cd", 4, F, W, 9},
      {"> a\n> b", 3, F, G, 6},
      {"> a\n> b", 6, B, G, 3},
      {"> ```\n> x\n> ```", 5, F, G, 8},  // the code line inside a quote
  });
}

// Regression: in a "\r\n" note the carriage return of a code line is hidden markup, and a step stopped
// between it and its line feed, where typing or a Backspace splits the line break. A step never stops there.
TEST(Step, NeverBetweenACarriageReturnAndItsLineFeed) {
  const std::string fenced = "```\r\nx\r\ny\r\n```";
  const std::string indented = "    x\r\n    y\r\n";
  check({
      {fenced, 5, F, G, 6},
      {fenced, 6, F, G, 8},
      {fenced, 8, B, G, 6},
      {indented, 4, F, G, 5},
      {indented, 11, B, G, 5},
  });
}

TEST(Step, EmptyBlocksAreLeftAtOnce) {
  check({
      {"a\n\n- \n\nb", 5, F, G, 7},
      {"a\n\n- \n\nb", 5, B, G, 1},
  });
}

TEST(Step, HiddenTailOfABlock) {
  // A closing '#' run is an other mark: shown while the heading is active, so it is crossed.
  check({
      {"# Title #", 7, F, G, 8},
      {"# Title #", 8, F, G, 9},
      {"# Title #\n\nx", 9, F, G, 11},
  });
}

}  // namespace
}  // namespace pennet_editor::state
