#include "diff/diff.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "base/gcc_warnings.h"
#include "base/stepping_clock.h"

namespace diff {
namespace {

// Each character of `s` is one token.
std::vector<std::string_view> chars(const std::string& s) {
  std::vector<std::string_view> out;
  for (size_t i = 0; i < s.size(); ++i) out.emplace_back(s.data() + i, 1);
  return out;
}

// Length of the longest common subsequence, by the textbook quadratic table (one row at a time).
size_t lcs(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b) {
  std::vector<size_t> row(b.size() + 1, 0), next(b.size() + 1, 0);
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      next[j] = a[i - 1] == b[j - 1] ? row[j - 1] + 1 : std::max(row[j], next[j - 1]);
    }
    std::swap(row, next);
  }
  return row[b.size()];
}

// Checks that `ops` is a compacted diff from a to b and returns how many tokens it marks as changed.
size_t check_ops(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b,
                 const std::vector<Op>& ops) {
  uint64_t i = 0, j = 0;
  size_t changed = 0;
  for (size_t k = 0; k < ops.size(); ++k) {
    const Op& op = ops[k];
    EXPECT_EQ(op.old_start, i);
    EXPECT_EQ(op.new_start, j);
    EXPECT_LE(op.old_start, op.old_end);
    EXPECT_LE(op.new_start, op.new_end);
    const uint64_t old_len = op.old_end - op.old_start;
    const uint64_t new_len = op.new_end - op.new_start;
    if (k > 0) {
      EXPECT_NE(op.tag == Tag::Equal, ops[k - 1].tag == Tag::Equal) << "runs not compacted at " << k;
    }
    switch (op.tag) {
      case Tag::Equal:
        EXPECT_EQ(old_len, new_len);
        EXPECT_GT(old_len, 0u);
        for (uint64_t t = 0; t < old_len && op.old_start + t < a.size() && op.new_start + t < b.size(); ++t) {
          EXPECT_EQ(a[op.old_start + t], b[op.new_start + t]);
        }
        break;
      case Tag::Delete:
        EXPECT_GT(old_len, 0u);
        EXPECT_EQ(new_len, 0u);
        break;
      case Tag::Insert:
        EXPECT_EQ(old_len, 0u);
        EXPECT_GT(new_len, 0u);
        break;
      case Tag::Replace:
        EXPECT_GT(old_len, 0u);
        EXPECT_GT(new_len, 0u);
        break;
    }
    if (op.tag != Tag::Equal) changed += old_len + new_len;
    i = op.old_end;
    j = op.new_end;
  }
  EXPECT_EQ(i, a.size());
  EXPECT_EQ(j, b.size());
  return changed;
}

TEST(Diff, ShapesOfSmallDiffs) {
  using T = Tag;
  struct Case {
    std::string a, b;
    std::vector<Op> ops;
  };
  const Case cases[] = {
      {"", "", {}},
      {"", "ab", {{T::Insert, 0, 0, 0, 2}}},
      {"ab", "", {{T::Delete, 0, 2, 0, 0}}},
      {"abc", "abc", {{T::Equal, 0, 3, 0, 3}}},
      {"abc", "axc", {{T::Equal, 0, 1, 0, 1}, {T::Replace, 1, 2, 1, 2}, {T::Equal, 2, 3, 2, 3}}},
      {"abc", "abxyc", {{T::Equal, 0, 2, 0, 2}, {T::Insert, 2, 2, 2, 4}, {T::Equal, 2, 3, 4, 5}}},
      {"abcd", "ad", {{T::Equal, 0, 1, 0, 1}, {T::Delete, 1, 3, 1, 1}, {T::Equal, 3, 4, 1, 2}}},
      {"abc", "xyz", {{T::Replace, 0, 3, 0, 3}}},
      // A deletion next to an insertion is one replacement.
      {"abcd",
       "axcyd",
       {{T::Equal, 0, 1, 0, 1},
        {T::Replace, 1, 2, 1, 2},
        {T::Equal, 2, 3, 2, 3},
        {T::Insert, 3, 3, 3, 4},
        {T::Equal, 3, 4, 4, 5}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(diff(chars(c.a), chars(c.b)), c.ops) << c.a << " -> " << c.b;
  }
}

TEST(Diff, TokensCompareByBytes) {
  const std::vector<std::string_view> a{"one\n", "two\n", "three\n"};
  const std::vector<std::string_view> b{"one\n", "two\r\n", "three\n"};
  EXPECT_EQ(diff(a, b),
            (std::vector<Op>{{Tag::Equal, 0, 1, 0, 1}, {Tag::Replace, 1, 2, 1, 2}, {Tag::Equal, 2, 3, 2, 3}}));
}

// Without a deadline the diff is a shortest one: it changes exactly n + m - 2 * lcs tokens.
TEST(Diff, RandomDiffsAreValidAndMinimal) {
  std::mt19937 rng(7);
  for (int round = 0; round < 3000; ++round) {
    const int alphabet = 2 + round % 5;
    auto random_text = [&](size_t max_len) {
      std::string s(rng() % (max_len + 1), 'a');
      for (char& c : s) c = static_cast<char>('a' + rng() % alphabet);
      return s;
    };
    std::string a = random_text(round % 2 ? 12 : 40);
    // Half the time b is an edited copy of a, as in real use; otherwise an unrelated text.
    std::string b = a;
    if (round % 2 == 0) {
      for (int e = rng() % 6; e > 0; --e) {
        const size_t at = b.empty() ? 0 : rng() % b.size();
        if (rng() % 2) {
          b.insert(at, random_text(3));
        } else {
          b.erase(at, rng() % 4);
        }
      }
    } else {
      b = random_text(12);
    }
    const auto ta = chars(a), tb = chars(b);
    const size_t changed = check_ops(ta, tb, diff(ta, tb));
    ASSERT_EQ(changed, ta.size() + tb.size() - 2 * lcs(ta, tb)) << a << " -> " << b;
  }
}

// A stretch with many differences is cut short instead of searched to the end: still a correct diff, and
// nearly a shortest one when the differences are spread out as edits spread them.
TEST(Diff, ManyDifferencesStayCloseToShortest) {
  std::mt19937 rng(3);
  std::vector<std::string> words;
  PENNET_GCC12_FALSE_RESTRICT_BEGIN
  for (int i = 0; i < 30; ++i) words.push_back("w" + std::to_string(i));
  PENNET_GCC12_FALSE_RESTRICT_END
  std::vector<std::string_view> a, b;
  for (int i = 0; i < 4000; ++i) a.push_back(words[rng() % words.size()]);
  for (const std::string_view token : a) {
    switch (rng() % 20) {
      case 0:  // deleted
        break;
      case 1:  // inserted before
        b.push_back(words[rng() % words.size()]);
        b.push_back(token);
        break;
      case 2:  // replaced
        b.push_back(words[rng() % words.size()]);
        break;
      default: b.push_back(token);
    }
  }
  const size_t shortest = a.size() + b.size() - 2 * lcs(a, b);
  const size_t changed = check_ops(a, b, diff(a, b));
  EXPECT_GE(changed, shortest);
  EXPECT_LE(changed, shortest + shortest / 20) << "shortest " << shortest;
}

// Once the deadline passes the diff is coarser but still correct; a deadline already past leaves only the
// common ends matched.
TEST(Diff, DeadlineGivesCoarserCorrectDiff) {
  std::mt19937 rng(11);
  for (int round = 0; round < 500; ++round) {
    std::string a(rng() % 60, 'a');
    for (char& c : a) c = static_cast<char>('a' + rng() % 4);
    std::string b = a;
    for (int e = 1 + rng() % 8; e > 0; --e) {
      const size_t at = b.empty() ? 0 : rng() % b.size();
      b.insert(at, 1, static_cast<char>('a' + rng() % 4));
      if (!b.empty()) b.erase(rng() % b.size(), 1 + rng() % 2);
    }
    const auto ta = chars(a), tb = chars(b);
    const base::SteppingClock clock(base::kMillisecond * 30);
    const Deadline deadline{clock, clock.now().saturating_add(base::kMillisecond * 100)};
    const size_t changed = check_ops(ta, tb, diff(ta, tb, deadline));
    ASSERT_GE(changed, ta.size() + tb.size() - 2 * lcs(ta, tb));
  }

  const base::FakeClock clock;
  const Deadline past{clock, clock.now()};
  const std::string old_text = "abXcdYef", new_text = "abcXdeYf";
  const auto a = chars(old_text), b = chars(new_text);
  EXPECT_EQ(diff(a, b, past),
            (std::vector<Op>{{Tag::Equal, 0, 2, 0, 2}, {Tag::Replace, 2, 7, 2, 7}, {Tag::Equal, 7, 8, 7, 8}}));
  // A generous deadline finds the shortest diff.
  const Deadline later{clock, clock.now().saturating_add(base::kSecond)};
  EXPECT_EQ(check_ops(a, b, diff(a, b, later)), 4u);
}

// Lines are searched for eight bytes at a time: line breaks at every place within and across those words,
// bytes next to '\n' in value ('\v', '\t', 0x8a) and a last line without a break are all cut as one byte at a
// time would cut them. Hashed lines are the same lines, and their diff is the diff of the plain tokens.
TEST(Diff, LinesAndHashedLines) {
  const auto reference = [](std::string_view text) {
    std::vector<std::string_view> out;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n') {
        out.push_back(text.substr(start, i + 1 - start));
        start = i + 1;
      }
    }
    if (start < text.size()) out.push_back(text.substr(start));
    return out;
  };
  std::mt19937 rng(5);
  const char alphabet[] = {'a', '\n', '\v', '\t', '\x8a', '\r', ' ', 'z'};
  for (int round = 0; round < 400; ++round) {
    std::string a(rng() % 70, 'a');
    for (char& c : a) c = alphabet[rng() % (round % 2 ? 8 : 2)];
    std::string b = a;
    for (int e = rng() % 4; e > 0 && !b.empty(); --e) b[rng() % b.size()] = alphabet[rng() % 8];
    ASSERT_EQ(split_lines(a), reference(a)) << round;
    const Hashed ha = hashed_lines(a), hb = hashed_lines(b);
    ASSERT_EQ(ha.tokens, reference(a));
    ASSERT_EQ(ha.hashes, hashed(reference(a)).hashes);
    ASSERT_EQ(diff(ha, hb), diff(reference(a), reference(b))) << round;
  }
}

}  // namespace
}  // namespace diff
