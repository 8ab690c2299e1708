#include "pennet_doc/outline.h"

#include <cstring>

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

unsigned char ascii_lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// The first position at or after `at` whose byte is `lower` or its uppercase form, or `end`. Looks at
// sixteen bytes at a time.
std::uint64_t find_byte(const unsigned char* p, std::uint64_t at, std::uint64_t end, unsigned char lower) {
  using Bytes = unsigned char __attribute__((vector_size(16)));
  const bool letter = lower >= 'a' && lower <= 'z';
  const unsigned char upper = letter ? lower - 32 : lower;
  Bytes lo, up;
  for (int k = 0; k < 16; ++k) {
    lo[k] = lower;
    up[k] = upper;
  }
  while (at + 16 <= end) {
    Bytes v;
    std::memcpy(&v, p + at, 16);
    auto hit = (v == lo) | (v == up);
    std::uint64_t words[2];
    std::memcpy(words, &hit, 16);
    if (words[0] | words[1]) break;
    at += 16;
  }
  while (at < end && p[at] != lower && p[at] != upper) ++at;
  return at;
}

void find_ascii(std::string_view text, std::string_view query, std::size_t limit, std::vector<Range>& hits) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* q = reinterpret_cast<const unsigned char*>(query.data());
  const std::uint64_t n = query.size();
  const std::uint64_t last = text.size() - n;  // the last start where the query still fits
  std::uint64_t at = 0;
  while (hits.size() < limit) {
    at = find_byte(p, at, last + 1, ascii_lower(q[0]));
    if (at > last) break;
    std::uint64_t k = 1;
    while (k < n && ascii_lower(p[at + k]) == ascii_lower(q[k])) ++k;
    if (k == n) {
      hits.push_back({at, at + n});
      at += n;
    } else {
      ++at;
    }
  }
}

void find_lowered(std::string_view text, std::string_view query, std::size_t limit, std::vector<Range>& hits) {
  std::vector<char32_t> lowered;
  for (std::uint64_t i = 0; i < query.size();) {
    auto d = base::utf8::decode(query, i);
    auto l = base::unicode::to_lower(d.cp);
    lowered.insert(lowered.end(), l.cps.begin(), l.cps.begin() + l.count);
    i += d.length;
  }
  // Matches the lowered query from `start`; the end of the hit, or 0.
  auto match = [&](std::uint64_t start) -> std::uint64_t {
    std::size_t k = 0;
    for (std::uint64_t at = start; at < text.size();) {
      auto d = base::utf8::decode(text, at);
      auto l = base::unicode::to_lower(d.cp);
      for (std::uint8_t j = 0; j < l.count; ++j) {
        if (k == lowered.size() || lowered[k] != l.cps[j]) return 0;
        ++k;
      }
      at += d.length;
      if (k == lowered.size()) return at;
    }
    return 0;
  };
  std::uint64_t at = 0;
  while (at < text.size() && hits.size() < limit) {
    if (std::uint64_t end = match(at)) {
      hits.push_back({at, end});
      at = end;
    } else {
      at = base::utf8::next_boundary(text, at);
    }
  }
}

}  // namespace

std::vector<OutlineItem> outline(std::string_view text, std::span<const Block> blocks) {
  std::vector<OutlineItem> items;
  for (const Block& block : blocks) {
    if (block.kind != BlockKind::heading) continue;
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
