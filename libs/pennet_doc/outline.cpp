#include "pennet_doc/outline.h"

#include <cstring>

#include "base/ascii.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "pennet_doc/display.h"

namespace pennet_doc::outline {
namespace {

// The words of `text` (split at Unicode white space) joined by single blanks.
std::string join_words(std::string_view text) {
  std::string out;
  bool gap = false;
  for (std::uint64_t i = 0; i < text.size();) {
    auto d = base::utf8::decode(text, i);
    if (base::unicode::is_white_space(d.cp)) {
      gap = true;
    } else {
      if (gap && !out.empty()) out += ' ';
      gap = false;
      out.append(text.substr(i, d.length));
    }
    i += d.length;
  }
  return out;
}

// The bytes where a match may begin: an ASCII letter in either case (or any other ASCII byte as is), and,
// when `high` is set, every byte of a non-ASCII character.
struct FirstByte {
  unsigned char lower = 0;
  unsigned char upper = 0;
  bool high = false;

  explicit FirstByte(unsigned char c, bool high) : lower(base::ascii::lower(c)), high(high) {
    upper = (lower >= 'a' && lower <= 'z') ? lower - 32 : lower;
  }
  bool matches(unsigned char b) const { return b == lower || b == upper || (high && b >= 0x80); }
};

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHigh = 0x8080808080808080ull;

// Nonzero when some byte of `w` is zero.
std::uint64_t has_zero(std::uint64_t w) { return (w - kOnes) & ~w & kHigh; }

// The first position in [at, end) whose byte may begin a match, or `end`. Skips sixteen bytes at a time
// while none of them can.
std::uint64_t next_candidate(const unsigned char* p, std::uint64_t at, std::uint64_t end, const FirstByte& first) {
  const std::uint64_t lower = first.lower * kOnes;
  const std::uint64_t upper = first.upper * kOnes;
  const std::uint64_t high = first.high ? kHigh : 0;
  while (at + 16 <= end) {
    std::uint64_t w[2];
    std::memcpy(w, p + at, 16);
    std::uint64_t any = 0;
    for (std::uint64_t v : w) any |= has_zero(v ^ lower) | has_zero(v ^ upper) | (v & high);
    if (any) break;
    at += 16;
  }
  while (at < end && !first.matches(p[at])) ++at;
  return at;
}

void find_ascii(std::string_view text, std::string_view query, std::size_t limit, std::vector<Range>& hits) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* q = reinterpret_cast<const unsigned char*>(query.data());
  const std::uint64_t n = query.size();
  const std::uint64_t last = text.size() - n;  // the last start where the query still fits
  const FirstByte first(q[0], false);
  std::uint64_t at = 0;
  while (hits.size() < limit) {
    at = next_candidate(p, at, last + 1, first);
    if (at > last) break;
    std::uint64_t k = 1;
    while (k < n && base::ascii::lower(p[at + k]) == base::ascii::lower(q[k])) ++k;
    if (k == n) {
      hits.push_back({at, at + n});
      at += n;
    } else {
      ++at;
    }
  }
}

// The lowercase mapping of the character at `at`, and the character's length in bytes.
std::uint32_t lower_at(std::string_view text, std::uint64_t at, base::unicode::Lower& lower) {
  const auto b = static_cast<unsigned char>(text[at]);
  if (b < 0x80) {
    lower.cps[0] = base::ascii::lower(b);
    lower.count = 1;
    return 1;
  }
  auto d = base::utf8::decode(text, at);
  lower = base::unicode::to_lower(d.cp);
  return d.length;
}

void find_lowered(std::string_view text, std::string_view query, std::size_t limit, std::vector<Range>& hits) {
  std::vector<char32_t> lowered;
  for (std::uint64_t i = 0; i < query.size();) {
    auto d = base::utf8::decode(query, i);
    auto l = base::unicode::to_lower(d.cp);
    lowered.insert(lowered.end(), l.cps.begin(), l.cps.begin() + l.count);
    i += d.length;
  }
  // Matches the lowered query against the characters from `at` on, the first of which lowers to `first`;
  // the end of the hit, or 0.
  auto match = [&](std::uint64_t at, std::uint32_t length, base::unicode::Lower first) -> std::uint64_t {
    std::size_t k = 0;
    for (;;) {
      for (std::uint8_t j = 0; j < first.count; ++j) {
        if (k == lowered.size() || lowered[k] != first.cps[j]) return 0;
        ++k;
      }
      at += length;
      if (k == lowered.size()) return at;
      if (at >= text.size()) return 0;
      length = lower_at(text, at, first);
    }
  };
  // An ASCII character lowers to itself or its lowercase letter, so only those and non-ASCII characters
  // (the Kelvin sign lowers to 'k') can begin a match; when the lowered query begins with a non-ASCII
  // character, only non-ASCII characters can.
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const char32_t q0 = lowered.front();
  const FirstByte first(q0 < 0x80 ? static_cast<unsigned char>(q0) : 0x80, true);
  std::uint64_t at = 0;
  while (hits.size() < limit) {
    at = next_candidate(p, at, text.size(), first);
    if (at >= text.size()) break;
    base::unicode::Lower lower;
    const std::uint32_t length = lower_at(text, at, lower);
    const std::uint64_t end = lower.cps[0] == q0 ? match(at, length, lower) : 0;
    if (end) {
      hits.push_back({at, end});
      at = end;
    } else {
      at += length;
    }
  }
}

}  // namespace

std::vector<OutlineItem> outline(std::string_view text, std::span<const Block> blocks) {
  std::vector<OutlineItem> items;
  for (const Block& block : blocks) {
    if (block.kind != BlockKind::Heading) continue;
    Projection shown = display::project(text, block, Reveal{});
    items.push_back({join_words(shown.text), block.content_start, block.heading_level});
  }
  return items;
}

std::vector<Range> find_all(std::string_view text, std::string_view query, std::size_t limit) {
  std::vector<Range> hits;
  if (query.empty() || limit == 0) return hits;
  bool ascii = true;
  for (char c : query) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) {
    if (query.size() <= text.size()) find_ascii(text, query, limit, hits);
  } else {
    find_lowered(text, query, limit, hits);
  }
  return hits;
}

}  // namespace pennet_doc::outline
