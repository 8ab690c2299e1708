#include "base/utf16.h"

#include <algorithm>
#include <cstring>

#include "base/utf8.h"

namespace base::utf16 {
namespace {

constexpr std::uint64_t kBlock = 64;
constexpr std::uint64_t kHigh = 0x8080808080808080ull;

// UTF-16 units of 64 bytes that start and end anywhere: one per byte that is no continuation byte, and one
// more per lead byte of a four-byte sequence. A character cut by the block's end is counted where its lead
// byte lies.
std::uint64_t block_units(const char* p) {
  // Per-byte flags (0 or 1) summed lane by lane; a lane holds at most 8, the total at most 64.
  std::uint64_t continuations = 0;
  std::uint64_t fours = 0;
  for (std::uint64_t i = 0; i < kBlock; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    continuations += (w & ~(w << 1) & kHigh) >> 7;               // 10xxxxxx
    fours += (w & (w << 1) & (w << 2) & (w << 3) & kHigh) >> 7;  // 1111xxxx
  }
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  return kBlock - ((continuations * kOnes) >> 56) + ((fours * kOnes) >> 56);
}

std::uint64_t sequence_length(unsigned char lead) { return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4; }

// The units counted by lead bytes in a span that may start or end inside a character.
std::uint64_t span_units(std::string_view span) {
  std::uint64_t units = 0;
  std::uint64_t at = 0;
  for (; span.size() - at >= kBlock; at += kBlock) units += block_units(span.data() + at);
  for (; at < span.size(); ++at) {
    const auto byte = static_cast<unsigned char>(span[at]);
    if ((byte & 0xC0) != 0x80) units += byte >= 0xF0 ? 2 : 1;
  }
  return units;
}

}  // namespace

std::uint64_t to_utf8(std::string_view text, std::uint64_t units) {
  const std::uint64_t size = text.size();
  std::uint64_t at = 0;
  std::uint64_t seen = 0;
  // Long texts: skip whole blocks while the position lies beyond them.
  while (size - at >= kBlock) {
    const std::uint64_t after = seen + block_units(text.data() + at);
    if (after > units) break;
    seen = after;
    at += kBlock;
  }
  // The block where skipping stopped may begin inside a character counted in the block before.
  at = utf8::ceil_boundary(text, at);
  while (at < size) {
    if (seen >= units) return at;
    const std::uint64_t length = sequence_length(static_cast<unsigned char>(text[at]));
    seen += length == 4 ? 2 : 1;
    at += length;
  }
  return size;
}

std::uint64_t from_utf8(std::string_view text, std::uint64_t offset) {
  return span_units(text.substr(0, std::min<std::uint64_t>(offset, text.size())));
}

}  // namespace base::utf16
