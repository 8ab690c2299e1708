/*
 * Tests a three-way text merge: base, ours and theirs go in, and out come the merged text, the
 * edits that turn ours into it, and the conflicts, where ours' bytes stay in the text and theirs'
 * are handed back. The first tests pin the pieces, which are splitting into tokens, diffing tokens
 * and applying edits, and a table then pins whole merges. The random tests draw a base, edit it
 * twice independently and put the result through the same shape check as the table. The last tests
 * repeat this with clocks and deadlines that cut the diffs short.
 */
#include "pennet_doc/merge.h"

#include <gtest/gtest.h>

#include <random>

#include "base/stepping_clock.h"

namespace pennet_doc::merge {
namespace {

// What every merge result must satisfy, whatever the texts.
void check_shape(std::string_view ours, const MergeOutput& out) {
  EXPECT_EQ(merge::apply(ours, out.edits), out.text);
  uint64_t at = 0;
  for (const Edit& edit : out.edits) {
    // Edits must come in order without overlapping, but they may touch or be empty, so an
    // insertion can sit right where the previous edit ended.
    EXPECT_LE(at, edit.start);
    EXPECT_LE(edit.start, edit.end);
    at = edit.end;
  }
  EXPECT_LE(at, ours.size());
  // Starts again from zero because the two lists use different offsets: edits count bytes in ours,
  // conflicts count bytes in the merged text.
  at = 0;
  for (const Conflict& conflict : out.conflicts) {
    EXPECT_LE(at, conflict.start);
    EXPECT_LE(conflict.start, conflict.end);
    at = conflict.end;
  }
  EXPECT_LE(at, out.text.size());
}

TEST(Merge, SplitLines) {
  // A line keeps its own line end, and a final line feed does not open another, empty line.
  const std::pair<std::string_view, Tokens> cases[] = {
      {"", {}}, {"a", {"a"}}, {"a\nb", {"a\n", "b"}}, {"a\r\nb\n", {"a\r\n", "b\n"}}, {"\n\n", {"\n", "\n"}},
  };
  for (const auto& [text, lines] : cases) EXPECT_EQ(split_lines(text), lines) << text;
}

TEST(Merge, SplitWords) {
  // Joined together, the tokens give back the text. A dot stays inside 3.14 but is split off after
  // fox, runs of blanks are one token, and CRLF is one token, so it never equals a bare line feed.
  const std::pair<std::string_view, Tokens> cases[] = {
      {"", {}},
      {"x = 1\n", {"x", " ", "=", " ", "1", "\n"}},
      {"the  quick\tfox.", {"the", "  ", "quick", "\t", "fox", "."}},
      {"a\r\nb", {"a", "\r\n", "b"}},
      {"a,,b", {"a", ",", ",", "b"}},
      {"don't 3.14 café", {"don't", " ", "3.14", " ", "café"}},
  };
  for (const auto& [text, words] : cases) EXPECT_EQ(split_words(text), words) << text;
}

TEST(Merge, DiffHunksJoinChangedRuns) {
  // A hunk reads as base start and end, then changed start and end, in token positions. Deleting d
  // is {3, 4, 4, 4}: base token 3 goes, and nothing stands at position 4 of the changed side.
  const Tokens base{"a", "b", "c", "d", "e"};
  const Tokens changed{"a", "X", "Y", "c", "e", "f"};
  // b -> X Y, d deleted, f appended: three regions, each between equal tokens.
  EXPECT_EQ(diff_hunks(base, changed), (std::vector<Hunk>{{1, 2, 1, 3}, {3, 4, 4, 4}, {5, 5, 5, 6}}));
  EXPECT_EQ(diff_hunks(base, base), std::vector<Hunk>{});
  EXPECT_EQ(diff_hunks({}, base), (std::vector<Hunk>{{0, 0, 0, 5}}));
}

TEST(Merge, ApplyEdits) {
  EXPECT_EQ(merge::apply("hello world", {}), "hello world");
  // All offsets refer to the original text, not to the text as edited so far. At 0 the insertion
  // comes before the replacement that starts there, and the blank at 5 lies in no edit, so it
  // survives before the final mark.
  const std::vector<Edit> edits{{0, 0, ">"}, {0, 5, "HELLO"}, {6, 11, ""}, {11, 11, "!"}};
  EXPECT_EQ(merge::apply("hello world", edits), ">HELLO !");
}

struct Case {
  const char* name;
  std::string_view base, ours, theirs;
  std::string_view merged;
  // Each holds theirs' text, the base text, and the byte range of ours' text in `merged`. The
  // range is empty where ours deleted the text, as in {2, 2}.
  std::vector<Conflict> conflicts;
};

// The merges users meet: each gives the merged text and the conflicts.
TEST(Merge, Cases) {
  const Case cases[] = {
      {"theirs equals base", "a\nb\n", "x\ny\nz\n", "a\nb\n", "x\ny\nz\n", {}},
      {"theirs equals ours", "a\n", "b\n", "b\n", "b\n", {}},
      {"only theirs changed", "a\nb\nc\n", "a\nb\nc\n", "a\nB\nc\nd\n", "a\nB\nc\nd\n", {}},
      {"empty base and ours", "", "", "hello\n", "hello\n", {}},
      {"same change on both sides", "a\nb\nc\nd\ne\n", "a\nX\nc\nD\ne\n", "a\nX\nc\nd\nE\n", "a\nX\nc\nD\nE\n", {}},
      {"disjoint lines", "1\n2\n3\n4\n5\n", "1\nTWO\n3\n4\n5\n", "1\n2\n3\nFOUR\n5\n", "1\nTWO\n3\nFOUR\n5\n", {}},
      {"different words of one line", "the quick fox\n", "the slow fox\n", "the quick cat\n", "the slow cat\n", {}},
      {"neighbouring lines", "a\nb\n", "A\nb\n", "a\nB\n", "A\nB\n", {}},
      {"same word changed differently", "x = 1\n", "x = 2\n", "x = 3\n", "x = 2\n", {{"3", "1", 4, 5}}},
      {"both append a last line", "a\n", "a\nours\n", "a\ntheirs\n", "a\nours\n", {{"theirs\n", "", 2, 7}}},
      {"theirs inserts a line above a conflict",
       "top\nx = 1\n",
       "top\nx = 2\n",
       "new\ntop\nx = 3\n",
       "new\ntop\nx = 2\n",
       {{"3", "1", 12, 13}}},
      {"deletion against an edit", "a\nb\nc\n", "a\nc\n", "a\nB\nc\n", "a\nc\n", {{"B\n", "b\n", 2, 2}}},
      {"change at the end without a final line feed", "a\nb", "A\nb", "a\nc", "A\nc", {}},
      {"line feed added at the end", "a\nb", "A\nb", "a\nb\n", "A\nb\n", {}},
      {"line appended after a last line without line feed", "a\nb", "a\nb\nc", "a\nB", "a\nb\nc", {{"B", "b", 2, 5}}},
      {"CRLF against LF", "a\r\nb\r\n", "a\r\nB\r\n", "a\nb\n", "a\r\nB\r\n", {{"\nb\n", "\r\nb\r\n", 1, 6}}},
      {"CRLF edits on both sides",
       "one\r\ntwo\r\nthree\r\n",
       "ONE\r\ntwo\r\nthree\r\n",
       "one\r\ntwo\r\nTHREE\r\n",
       "ONE\r\ntwo\r\nTHREE\r\n",
       {}},
      {"rewrite of the whole file",
       "one two\nthree four\n",
       "one 2\nthree four\n",
       "completely\ndifferent\n",
       "one 2\ndifferent\n",
       {{"completely", "one two", 0, 5}}},
      {"our saved text back as theirs", "old\n", "old\nsaved\nand more\n", "old\n", "old\nsaved\nand more\n", {}},
      {"our saved text back with a stale base", "old\n", "old\nsaved\n", "old\nsaved\n", "old\nsaved\n", {}},
      {"multibyte words", "naïve café\n", "naïf café\n", "naïve bistro\n", "naïf bistro\n", {}},
      {"bytes that are not UTF-8", "a \xff b\n", "a \xff B\n", "A \xff b\n", "A \xff B\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MergeOutput out = merge(c.base, c.ours, c.theirs);
    EXPECT_EQ(out.text, c.merged);
    EXPECT_EQ(out.conflicts, c.conflicts);
    check_shape(c.ours, out);
  }
}

TEST(Merge, ConflictKeepsOursAndShiftsPastEarlierEdits) {
  const MergeOutput out = merge("x = 1\ny\n", "x = 2\ny\n", "x = 3\nY\n");
  EXPECT_EQ(out.text, "x = 2\nY\n");
  // Only theirs' Y is an edit, at byte 6 because "x = 2\n" takes six bytes; the clash over the
  // number changes nothing in ours and so adds no edit.
  EXPECT_EQ(out.edits, (std::vector<Edit>{{6, 7, "Y"}}));
  ASSERT_EQ(out.conflicts.size(), 1u);
  EXPECT_EQ(out.text.substr(out.conflicts[0].start, out.conflicts[0].end - out.conflicts[0].start), "2");
}

// Random texts and edits, on lines and inside lines, with real multibyte text.
class RandomTexts {
 public:
  explicit RandomTexts(uint32_t seed) : rng_(seed) {}

  std::string text() {
    std::string out;
    for (int lines = pick(8); lines > 0; --lines) out += line();
    // After a CRLF line this leaves a lone carriage return at the end.
    if (pick(4) == 0 && !out.empty()) out.pop_back();  // no final line feed
    return out;
  }

  // Makes zero to four edits on its own copy, so the caller's base stays intact and a side
  // sometimes equals it.
  std::string edit(std::string text) {
    for (int edits = pick(4); edits > 0; --edits) {
      // The end of the text is a possible place too; stepping back to a character start keeps an
      // insertion from splitting a multibyte character.
      const size_t at = char_start(text, text.empty() ? 0 : rng_() % (text.size() + 1));
      switch (pick(4)) {
        case 0:  // insert a line at a line start
          text.insert(line_start(text, at), line());
          break;
        case 1: {  // delete a line
          const size_t start = line_start(text, at);
          const size_t nl = text.find('\n', start);
          // Without a line feed the erase runs to the end of the text. Just after a final line
          // feed, or in an empty text, it removes nothing.
          text.erase(start, nl == std::string::npos ? std::string::npos : nl + 1 - start);
          break;
        }
        default:  // change a word in place
          text.insert(at, word());
          break;
      }
    }
    return text;
  }

 private:
  // Both ends are included: pick(4) gives 0 to 4, so pick(4) == 0 holds about one time in five.
  int pick(int n) { return static_cast<int>(rng_() % (n + 1)); }
  std::string word() {
    static const char* const words[] = {"a", "b", "the", "fox", "é", "日本", " ", ", ", "x"};
    return words[rng_() % std::size(words)];
  }
  std::string line() {
    std::string out;
    for (int w = pick(4); w > 0; --w) out += word();
    return out + (pick(6) == 0 ? "\r\n" : "\n");
  }
  static size_t char_start(const std::string& s, size_t at) {
    while (at > 0 && at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) --at;
    // Bytes of the form 10xxxxxx continue a UTF-8 character: inside the two bytes of "é", 1
    // becomes 0.
    return at;
  }
  static size_t line_start(const std::string& s, size_t at) {
    // Searching from at - 1 keeps a line feed at `at` in the line it ends: in "a\nb\n", 1 gives 0
    // and 2 gives 2. Zero is handled apart because at - 1 would wrap round and search the whole
    // text.
    const size_t nl = at == 0 ? std::string::npos : s.rfind('\n', at - 1);
    return nl == std::string::npos ? 0 : nl + 1;
  }

  // Every draw advances this one generator, so adding or reordering draws changes all later texts
  // of a seed.
  std::mt19937 rng_;
};

// Calls check(base, ours, theirs) on `rounds` random merges, until the first failure.
template <class Check>
void for_random_merges(uint32_t seed, int rounds, Check check) {
  RandomTexts random(seed);
  // HasFailure covers the whole running test, so a failed check before the loop also keeps it from
  // starting.
  for (int round = 0; round < rounds && !testing::Test::HasFailure(); ++round) {
    const std::string base = random.text();
    const std::string ours = random.edit(base);
    const std::string theirs = random.edit(base);
    // PrintToString escapes line ends, so a failing triple can be copied into the table of cases.
    SCOPED_TRACE(testing::Message() << "base " << testing::PrintToString(base) << " ours "
                                    << testing::PrintToString(ours) << " theirs " << testing::PrintToString(theirs));
    check(base, ours, theirs);
  }
}

TEST(Merge, RandomMergesKeepTheirPromises) {
  for_random_merges(17, 2000, [](const std::string& base, const std::string& ours, const std::string& theirs) {
    const MergeOutput out = merge(base, ours, theirs);
    check_shape(ours, out);
    if (ours == base) {
      EXPECT_EQ(out.text, theirs);
      EXPECT_TRUE(out.conflicts.empty());
    }
    // Merging in either side's own text again changes nothing.
    for (const std::string& same : {base, ours}) {
      // With base as theirs there is nothing to bring in; with ours as theirs the change is
      // already there.
      const MergeOutput unchanged = merge(base, ours, same);
      EXPECT_EQ(unchanged.text, ours);
      EXPECT_TRUE(unchanged.edits.empty());
      EXPECT_TRUE(unchanged.conflicts.empty());
    }
  });
}

// When every diff runs out of time at once, the merge is coarser but keeps every promise.
TEST(Merge, DeadlineGivesCoarserCorrectMerge) {
  const base::SteppingClock clock(base::kSecond);
  for_random_merges(23, 1000, [&clock](const std::string& base, const std::string& ours, const std::string& theirs) {
    check_shape(ours, merge(base, ours, theirs, clock));
    // With base passed as ours only one side has changes, so even the coarsest diff must yield
    // theirs exactly.
    EXPECT_EQ(merge(base, base, theirs, clock).text, theirs);
  });
  // Ours moved a word from the front to the end, theirs changed one in between: with time the words merge,
  // without it ours' change is one block that clashes with theirs.
  const std::string_view base = "one two three four\n", ours = "two three four one\n", theirs = "one two THREE four\n";
  EXPECT_EQ(merge(base, ours, theirs).text, "two THREE four one\n");
  const MergeOutput out = merge(base, ours, theirs, clock);
  EXPECT_EQ(out.text, ours);
  // The block is the 18 bytes of "two three four one"; the line feed is common to all three and
  // stays outside.
  EXPECT_EQ(out.conflicts, (std::vector<Conflict>{{"one two THREE four", "one two three four", 0, 18}}));
}

// An overall deadline that has passed makes every diff coarse and skips the word retry: ours' two changed
// lines around theirs' one, merged line by line with time, become one conflict that keeps ours' text.
TEST(Merge, PassedOverallDeadlineOnlyAddsConflicts) {
  const base::FakeClock clock;
  const std::string_view base = "a\nb\nc\nd\ne\n", ours = "a\nB\nc\nD\ne\n", theirs = "a\nb\nC\nd\ne\n";
  EXPECT_EQ(merge(base, ours, theirs, clock, clock.now().saturating_add(base::kSecond)).text, "a\nB\nC\nD\ne\n");
  const MergeOutput out = merge(base, ours, theirs, clock, clock.now());
  EXPECT_EQ(out.text, ours);
  EXPECT_TRUE(out.edits.empty());
  // The common first and last lines stay outside: "a\n" ends at 2, and the three lines of two
  // bytes each end at 8.
  EXPECT_EQ(out.conflicts, (std::vector<Conflict>{{"b\nC\nd\n", "b\nc\nd\n", 2, 8}}));
  // Random texts keep every promise past the deadline too.
  for_random_merges(29, 300, [&clock](const std::string& b, const std::string& o, const std::string& t) {
    check_shape(o, merge(b, o, t, clock, clock.now()));
  });
}

}  // namespace
}  // namespace pennet_doc::merge
