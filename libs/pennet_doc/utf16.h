#pragma once
// UTF-16 offsets, as the platform's text-input interface counts them, converted to byte offsets of a note:
// the conversions of base, answered quickly for long texts.

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/utf16.h"
#include "pennet_doc/note_text.h"

namespace pennet_doc::utf16 {

// The conversions over a whole text (see base/utf16.h for the rounding of a position inside a character).
using base::utf16::from_utf8;
using base::utf16::to_utf8;

// Both conversions for one text, answered from the unit counts at every 4 KiB of it, so that a query costs
// a scan of at most that much instead of the text up to it. The counts are made lazily, only as far as a
// query reaches, and kept until the text changes: the owner names the text's version on every query and
// a new version drops them. Answers equal those of the free functions.
class Index {
 public:
  std::uint64_t to_utf8(std::string_view text, std::uint64_t version, std::uint64_t units);
  std::uint64_t from_utf8(std::string_view text, std::uint64_t version, std::uint64_t offset);
  // The same over a gap buffer, read only as far as the query reaches (see NoteText::to).
  std::uint64_t to_utf8(const NoteText& text, std::uint64_t version, std::uint64_t units);
  std::uint64_t from_utf8(const NoteText& text, std::uint64_t version, std::uint64_t offset);

  // The text became `version` through edits at or after byte `from`: the counts before it stay good, so
  // a query near an edit costs a scan from there, not from the start.
  void edited(std::uint64_t version, std::uint64_t from);
  // The version the counts are for.
  std::uint64_t version() const { return version_; }

 private:
  static constexpr std::uint64_t kStride = 4096;
  void use(std::uint64_t version);
  // Counts at byte multiples of the stride up to `byte` (clamped to the text), or until one passes `units`.
  template <typename Text>
  void extend(const Text& text, std::uint64_t byte, std::uint64_t units);
  template <typename Text>
  std::uint64_t to_utf8_in(const Text& text, std::uint64_t units);
  template <typename Text>
  std::uint64_t from_utf8_in(const Text& text, std::uint64_t offset);

  std::uint64_t version_ = 0;
  // marks_[i]: the units of the characters whose first byte lies before byte i * kStride.
  std::vector<std::uint64_t> marks_{0};
};

}  // namespace pennet_doc::utf16
