#pragma once
// UTF-16 offsets, as the platform's text-input interface counts them, converted to byte offsets of a note.

#include <cstdint>
#include <string_view>
#include <vector>

#include "pennet_doc/note_text.h"

namespace pennet_doc::utf16 {

// The byte offset of the first character whose start, counted in UTF-16 code units, is at or after `offset`;
// the text's length when there is none. Never inside a character: an offset between the two units of a
// character above U+FFFF gives the byte after that character.
std::uint64_t to_utf8(std::string_view text, std::uint64_t offset);

// The UTF-16 code units of the characters before a byte offset (clamped to the text): a character of four
// UTF-8 bytes counts two, every other one. An offset inside a character counts that character.
std::uint64_t from_utf8(std::string_view text, std::uint64_t offset);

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
