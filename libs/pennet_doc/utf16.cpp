#include "pennet_doc/utf16.h"

#include <algorithm>
#include <cstring>

#include "base/utf8.h"

namespace pennet_doc::utf16 {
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

std::uint64_t to_utf8(std::string_view text, std::uint64_t offset) {
  const std::uint64_t size = text.size();
  std::uint64_t at = 0;
  std::uint64_t units = 0;
  // Long texts: skip whole blocks while the offset lies beyond them.
  while (size - at >= kBlock) {
    const std::uint64_t after = units + block_units(text.data() + at);
    if (after > offset) break;
    units = after;
    at += kBlock;
  }
  // The block where skipping stopped may begin inside a character counted in the block before.
  at = base::utf8::ceil_boundary(text, at);
  while (at < size) {
    if (units >= offset) return at;
    const std::uint64_t length = sequence_length(static_cast<unsigned char>(text[at]));
    units += length == 4 ? 2 : 1;
    at += length;
  }
  return size;
}

std::uint64_t from_utf8(std::string_view text, std::uint64_t offset) {
  return span_units(text.substr(0, std::min<std::uint64_t>(offset, text.size())));
}

// ---- Index

void Index::use(std::uint64_t version) {
  if (version == version_) return;
  version_ = version;
  marks_.assign(1, 0);
}

void Index::edited(std::uint64_t version, std::uint64_t from) {
  version_ = version;
  // marks_[i] counts bytes before i * kStride only, which the edits left as they were while i * kStride <= from.
  marks_.resize(std::min<std::uint64_t>(marks_.size(), from / kStride + 1));
}

template <typename Text>
void Index::extend(const Text& text, std::uint64_t byte, std::uint64_t units) {
  byte = std::min<std::uint64_t>(byte, text.size());
  while ((marks_.size() - 1) * kStride + kStride <= byte && marks_.back() <= units) {
    const std::uint64_t start = (marks_.size() - 1) * kStride;
    marks_.push_back(marks_.back() + span_units(text.to(start + kStride).substr(start)));
  }
}

template <typename Text>
std::uint64_t Index::to_utf8_in(const Text& text, std::uint64_t units) {
  extend(text, text.size(), units);
  // The last mark at or below the position. The character under its byte, if any, is counted in it, so
  // the text from the next boundary on starts exactly at the mark's count.
  const auto after = std::upper_bound(marks_.begin(), marks_.end(), units);
  const std::uint64_t i = static_cast<std::uint64_t>(after - marks_.begin()) - 1;
  // With a later mark the answer lies before it, or inside the character that mark's byte cuts; without
  // one it may lie anywhere up to the end.
  const std::string_view head = text.to(i + 1 < marks_.size() ? (i + 1) * kStride + 4 : text.size());
  const std::uint64_t at = base::utf8::ceil_boundary(head, std::min<std::uint64_t>(i * kStride, head.size()));
  return at + utf16::to_utf8(head.substr(at), units - marks_[i]);
}

template <typename Text>
std::uint64_t Index::from_utf8_in(const Text& text, std::uint64_t offset) {
  offset = std::min<std::uint64_t>(offset, text.size());
  extend(text, offset, ~std::uint64_t{0});
  const std::uint64_t i = offset / kStride;
  return marks_[i] + span_units(text.to(offset).substr(i * kStride));
}

std::uint64_t Index::to_utf8(std::string_view text, std::uint64_t version, std::uint64_t units) {
  use(version);
  return to_utf8_in(WholeText{text}, units);
}

std::uint64_t Index::from_utf8(std::string_view text, std::uint64_t version, std::uint64_t offset) {
  use(version);
  return from_utf8_in(WholeText{text}, offset);
}

std::uint64_t Index::to_utf8(const NoteText& text, std::uint64_t version, std::uint64_t units) {
  use(version);
  return to_utf8_in(text, units);
}

std::uint64_t Index::from_utf8(const NoteText& text, std::uint64_t version, std::uint64_t offset) {
  use(version);
  return from_utf8_in(text, offset);
}

}  // namespace pennet_doc::utf16
