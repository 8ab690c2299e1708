/*
 * Scores how well a text matches a typed query, ignoring case, and says which parts matched. Text
 * and query are first lowered character by character through the same mapping, giving parallel
 * arrays indexed by character. Scoring then looks for the whole query as a substring and, failing
 * that, for its characters in order with gaps. Ranges are byte offsets into the original text, not
 * the lowered copy.
 */
#include <algorithm>

#include "base/unicode.h"
#include "base/utf8.h"
#include "pennet_editor/view/quick.h"

namespace pennet_editor::view::quick {

char32_t lower_char(char32_t cp) {
  if (cp < 0x80) return cp >= 'A' && cp <= 'Z' ? cp + 32 : cp;
  const base::unicode::Lower l = base::unicode::to_lower(cp);
  return l.count > 0 ? l.cps[0] : cp;
}

namespace {

bool alphanumeric(char32_t cp) {
  if (cp < 0x80) return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9');
  return base::unicode::is_alphabetic(cp) || base::unicode::is_numeric(cp);
}

}  // namespace

Lowered lower(std::string_view text) {
  Lowered l;
  l.chars.reserve(text.size());
  l.at.reserve(text.size() + 1);
  uint64_t i = 0;
  while (i < text.size()) {
    const base::utf8::Decoded d = base::utf8::decode(text, i);
    const char32_t c = lower_char(d.cp);
    l.at.push_back(i);
    // Kept apart from at because lowering can change a character's byte length: İ takes two bytes,
    // i one.
    l.utf8_at.push_back(uint32_t(l.utf8.size()));
    l.chars.push_back(c);
    l.alnum.push_back(alphanumeric(c));
    base::utf8::append(l.utf8, c);
    i += d.length;
  }
  // The extra end offset lets at[s + n] and at[i + 1] be read when a match reaches the last
  // character.
  l.at.push_back(text.size());
  return l;
}

// One for one, as the text is lowered: a character whose full mapping is longer (İ) would otherwise keep a
// typed name from matching itself.
Query lower_query(std::string_view query) {
  Query q;
  uint64_t i = 0;
  while (i < query.size()) {
    const base::utf8::Decoded d = base::utf8::decode(query, i);
    const char32_t c = lower_char(d.cp);
    q.chars.push_back(c);
    base::utf8::append(q.utf8, c);
    i += d.length;
  }
  return q;
}

std::optional<Match> score(const Lowered& text, const Query& query) {
  if (query.chars.empty()) return Match{};
  const auto count = int32_t(text.chars.size());
  const size_t n = query.chars.size();

  // The leftmost occurrence of the lowered query; UTF-8 being self-synchronising, it starts on a character.
  if (const size_t byte = std::string_view(text.utf8).find(query.utf8); byte != std::string_view::npos) {
    const auto s =
        size_t(std::lower_bound(text.utf8_at.begin(), text.utf8_at.end(), uint32_t(byte)) - text.utf8_at.begin());
    // "note" in "Meeting notes" starts at character 8 after a space: 140 - 13 / 8 = 139.
    const int32_t base = s == 0 ? 170 : text.alnum[s - 1] ? 100 : 140;
    return Match{base - count / 8, {{text.at[s], text.at[s + n]}}};
  }

  if (text.chars.empty()) return std::nullopt;
  Match m;
  size_t next = 0;
  int32_t sum = 0;
  bool prev_matched = false;
  // Greedy: each query character takes its earliest place, with no search for a better-scoring
  // one.
  for (size_t i = 0; i < text.chars.size() && next < n; ++i) {
    if (text.chars[i] != query.chars[next]) {
      prev_matched = false;
      continue;
    }
    if (i == 0) {
      sum = 9;
    } else {
      // "abc" in "a_bc": 9 for a, 9 for b after the underscore, 1 + 5 for c, so 24.
      sum += text.alnum[i - 1] ? 1 : 9;
      if (prev_matched) sum += 5;
    }
    if (prev_matched) m.ranges.back().end = text.at[i + 1];
    else m.ranges.push_back({text.at[i], text.at[i + 1]});
    prev_matched = true;
    ++next;
  }
  if (next < n) return std::nullopt;
  // A long text can take this below zero and still be a match.
  m.score = sum - count / 10;
  return m;
}

std::optional<Match> score(std::string_view text, std::string_view query) {
  return score(lower(text), lower_query(query));
}

}  // namespace pennet_editor::view::quick
