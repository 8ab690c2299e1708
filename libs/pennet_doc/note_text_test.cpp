// The gap buffer against a plain string taking the same edits: every read agrees, wherever the gap is.

#include "pennet_doc/note_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace pennet_doc {
namespace {

// Every way of reading the text, checked against the plain string it must equal.
void expect_reads(const NoteText& text, const std::string& plain, std::mt19937& rng) {
  ASSERT_EQ(text.size(), plain.size());
  EXPECT_TRUE(text == plain);
  const std::uint64_t a = rng() % (plain.size() + 2);
  const std::uint64_t n = rng() % 40;
  EXPECT_EQ(text.substr(a, n), plain.substr(std::min<std::uint64_t>(a, plain.size()), n));
  // A byte searched for in a range, before, after or across the gap.
  const char c = static_cast<char>(rng() % 2 == 0 ? 'a' + rng() % 26 : 'A' + rng() % 26);
  const std::uint64_t b = a + rng() % 600;
  const std::string_view range = std::string_view(plain).substr(std::min<std::uint64_t>(a, plain.size()), b - a);
  EXPECT_EQ(text.holds(c, a, b), range.find(c) != std::string_view::npos) << c << " in " << a << ".." << b;
  EXPECT_EQ(text.to(a), std::string_view(plain).substr(0, std::min<std::uint64_t>(a, plain.size())));
}

TEST(NoteText, RandomEditsReadLikeAPlainString) {
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    std::string plain;
    for (int i = 0; i < 300 + round * 200; ++i) plain += static_cast<char>('a' + rng() % 26);
    NoteText text(plain);
    std::uint64_t place = 0;
    for (int step = 0; step < 400; ++step) {
      // Mostly typing and deleting near one place, as a person does, now and then somewhere else.
      if (rng() % 8 == 0) place = rng() % (plain.size() + 1);
      place = std::min<std::uint64_t>(place, plain.size());
      const std::uint64_t removed = rng() % 3 == 0 ? rng() % 5 : 0;
      const std::string inserted(rng() % 4 == 0 ? rng() % 5000 : rng() % 3, static_cast<char>('A' + step % 26));
      text.replace(place, removed, inserted);
      plain.replace(place, std::min<std::uint64_t>(removed, plain.size() - place), inserted);
      place += inserted.size();
      expect_reads(text, plain, rng);
      if (rng() % 16 == 0) {
        ASSERT_EQ(text.str(), plain);
      }
    }
    ASSERT_EQ(text.str(), plain);
  }
}

TEST(NoteText, EditsPastTheEndAreClamped) {
  NoteText text("abc");
  text.replace(10, 4, "de");
  EXPECT_EQ(text.str(), "abcde");
  text.replace(1, 100, "");
  EXPECT_EQ(text.str(), "a");
  text.replace(0, 0, "");
  EXPECT_EQ(text.str(), "a");
}

TEST(NoteText, InsertingItsOwnBytes) {
  // The inserted bytes may be a view into the text itself, before or after the gap.
  NoteText text("hello world");
  text.replace(5, 0, "!");  // opens a gap at 6
  const std::string_view hello = text.to(5);
  text.replace(0, 0, hello);
  EXPECT_EQ(text.str(), "hellohello! world");
  const std::string_view world = std::string_view(text.str()).substr(12);
  text.replace(3, 2, world);
  EXPECT_EQ(text.str(), "helworldhello! world");
}

TEST(NoteText, ComparesAcrossTheGap) {
  NoteText text("one two three");
  text.replace(4, 3, "2");
  EXPECT_TRUE(text == "one 2 three");
  EXPECT_FALSE(text == "one 2 thre");
  EXPECT_FALSE(text == "one 2 threE");
  EXPECT_FALSE(text == "onE 2 three");
}

}  // namespace
}  // namespace pennet_doc
