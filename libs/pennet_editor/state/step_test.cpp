#include <gtest/gtest.h>

#include "pennet_editor/state.h"

namespace pennet_editor::state {
namespace {

struct StepCase {
  std::string text;
  Offset from;
  bool forward;
  bool by_word;
  Offset to;
};

void check(const std::vector<StepCase>& cases) {
  for (const auto& c : cases) {
    const Document doc(c.text);
    EXPECT_EQ(
        doc.step(c.from, c.forward ? Direction::Forward : Direction::Backward, c.by_word ? Unit::Word : Unit::Grapheme),
        c.to)
        << c.text << " from " << c.from << (c.forward ? " forward" : " backward") << (c.by_word ? " by word" : "");
  }
}

// Markup the view reveals next to the caret is crossed one character at a time.
TEST(Step, RevealedMarkupCharacterByCharacter) {
  check({
      {"a **b** c", 1, true, false, 2},   // in front of the first asterisk, which now shows
      {"a **b** c", 2, true, false, 3},   // between the asterisks
      {"a **b** c", 8, false, false, 7},  // right after the closing asterisks
      {"a **b** c", 0, true, false, 1},
      {"a **b** c", 4, true, false, 5},
      {"a **b** c", 7, true, false, 8},
  });
}

TEST(Step, BlankLinesAreNoTargets) {
  check({
      {"one\n\ntwo", 3, true, false, 5},
      {"one\n\ntwo", 5, false, false, 3},
      {"one\n\ntwo", 4, true, false, 5},
      {"one\n\ntwo", 4, false, false, 3},
      {"one\n\ntwo", 8, true, false, 8},  // nowhere to go
      {"one\n\ntwo", 0, false, false, 0},
      {"\n\n\n", 1, true, false, 1},
  });
}

TEST(Step, ByWord) {
  check({
      {"foo, bar", 0, true, true, 3},
      {"foo, bar", 8, false, true, 5},
      {"foo, bar", 3, true, true, 8},
      {"foo, bar", 5, false, true, 0},
      {"foo bar baz", 4, true, true, 7},
      {"foo bar baz", 7, false, true, 4},
      {"x 12.5 y", 0, true, true, 1},
      {"x 12.5 y", 1, true, true, 6},  // a number is one word
      {"# Hi there", 2, true, true, 4},
  });
}

TEST(Step, GraphemeClusters) {
  const std::string combining = "e\xCC\x81x";                                // e + combining acute, x
  const std::string family = "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";  // woman ZWJ girl
  check({
      {combining, 0, true, false, 3},
      {combining, 3, false, false, 0},
      {family + "!", 0, true, false, family.size()},
      {family + "!", family.size(), false, false, 0},
  });
}

// The continuation line of an item or a quote starts with a hidden line prefix. A step over the line break
// lands after the prefix, never in front of it, where typed text would break the item or the quote.
TEST(Step, HiddenPrefixesAreJumped) {
  check({
      {"- ab\n  cd", 4, true, false, 7},
      {"- ab\n  cd", 7, true, false, 8},
      {"- ab\n  cd", 7, false, false, 4},
      {"- ab\n  cd", 2, true, true, 4},
      {"- ab\n  cd", 4, true, true, 9},
      {"> a\n> b", 3, true, false, 6},
      {"> a\n> b", 6, false, false, 3},
      {"> ```\n> x\n> ```", 5, true, false, 8},  // the code line inside a quote
  });
}

// Regression: in a "\r\n" note the carriage return of a code line is hidden markup, and a step stopped
// between it and its line feed, where typing or a Backspace splits the line break. A step never stops there.
TEST(Step, NeverBetweenACarriageReturnAndItsLineFeed) {
  const std::string fenced = "```\r\nx\r\ny\r\n```";
  const std::string indented = "    x\r\n    y\r\n";
  check({
      {fenced, 5, true, false, 6},
      {fenced, 6, true, false, 8},
      {fenced, 8, false, false, 6},
      {indented, 4, true, false, 5},
      {indented, 11, false, false, 5},
  });
}

TEST(Step, EmptyBlocksAreLeftAtOnce) {
  check({
      {"a\n\n- \n\nb", 5, true, false, 7},
      {"a\n\n- \n\nb", 5, false, false, 1},
  });
}

TEST(Step, HiddenTailOfABlock) {
  // A closing '#' run is an other mark: shown while the heading is active, so it is crossed.
  check({
      {"# Title #", 7, true, false, 8},
      {"# Title #", 8, true, false, 9},
      {"# Title #\n\nx", 9, true, false, 11},
  });
}

}  // namespace
}  // namespace pennet_editor::state
