#include "pennet_doc/utf16.h"

#include <algorithm>

#include "base/utf8.h"

namespace pennet_doc::utf16 {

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
    marks_.push_back(marks_.back() + base::utf16::from_utf8(text.to(start + kStride).substr(start), kStride));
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
  return at + base::utf16::to_utf8(head.substr(at), units - marks_[i]);
}

template <typename Text>
std::uint64_t Index::from_utf8_in(const Text& text, std::uint64_t offset) {
  offset = std::min<std::uint64_t>(offset, text.size());
  extend(text, offset, ~std::uint64_t{0});
  const std::uint64_t i = offset / kStride;
  return marks_[i] + base::utf16::from_utf8(text.to(offset).substr(i * kStride), offset);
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
