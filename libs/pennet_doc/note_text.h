#pragma once
// The bytes of a note that is edited in place: a gap buffer. Typing keeps a gap of free bytes where the
// edits happen, so a keystroke moves the bytes between the last edit and this one, not everything after it.
// Readers see contiguous bytes: `to(end)` moves the gap past `end` and gives the first `end` bytes, which
// costs what lies between the gap and `end`; `str()` closes the gap and gives the whole text. Between two
// edits the gap only moves towards the end, over bytes no earlier read was given, so every view and
// reference a read gives stays valid and true until the next edit.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace pennet_doc {

class NoteText {
 public:
  NoteText() = default;
  explicit NoteText(std::string text);

  std::uint64_t size() const { return buf_.size() - gap_len_; }
  bool empty() const { return size() == 0; }

  // The whole text. Closes the gap.
  const std::string& str() const;
  // The first `end` bytes (clamped to the size), contiguous.
  std::string_view to(std::uint64_t end) const;
  // A copy of up to `n` bytes from `pos` (clamped), read across the gap without moving it.
  std::string substr(std::uint64_t pos, std::uint64_t n) const;
  // Whether the text equals `other`, compared across the gap without moving it.
  bool operator==(std::string_view other) const;
  // Byte i (i < size()), read across the gap without moving it.
  char at(std::uint64_t i) const { return i < gap_at_ ? buf_[i] : buf_[i + gap_len_]; }
  // Whether byte `c` occurs in [from, to) (both clamped), read across the gap without moving it.
  bool holds(char c, std::uint64_t from, std::uint64_t to) const;

  // Replaces up to `n` bytes from `pos` (both clamped) by `with`, leaving the gap after the new bytes.
  void replace(std::uint64_t pos, std::uint64_t n, std::string_view with);

 private:
  // Moves the gap so that it begins at `at` (at most the size).
  void move_gap(std::uint64_t at) const;

  // [0, gap_at_) and [gap_at_ + gap_len_, buf_.size()) hold the text; the gap's bytes mean nothing.
  mutable std::string buf_;
  mutable std::uint64_t gap_at_ = 0;
  mutable std::uint64_t gap_len_ = 0;
};

// A contiguous text read as a NoteText is, for code that reads either.
struct WholeText {
  std::string_view text;
  std::uint64_t size() const { return text.size(); }
  std::string_view to(std::uint64_t end) const { return text.substr(0, end); }
  char at(std::uint64_t i) const { return text[i]; }
  bool holds(char c, std::uint64_t from, std::uint64_t to) const {
    to = std::min<std::uint64_t>(to, text.size());
    return from < to && text.substr(from, to - from).find(c) != std::string_view::npos;
  }
};

// The first bytes of `text` through the end of the line holding `at`, its line feed included (the whole
// text when that line is its last). `Text` reads like NoteText: `size()` and `to(end)`.
template <typename Text>
std::string_view through_line(const Text& text, std::uint64_t at) {
  if (at > text.size()) at = text.size();
  for (std::uint64_t reach = 64;; reach *= 2) {
    const std::string_view head = text.to(at + reach);
    if (head.size() == text.size()) return head;
    const auto lf = head.find('\n', at < head.size() ? at : head.size());
    if (lf != std::string_view::npos) return head.substr(0, lf + 1);
  }
}

}  // namespace pennet_doc
