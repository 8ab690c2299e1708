// UTF-8 helpers on byte offsets: validation, boundaries, decoding.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace base::utf8 {

inline constexpr char32_t kReplacement = 0xFFFD;

// One decoded scalar value and the bytes it took. `length` is 0 only at the end of the text; an invalid
// sequence decodes as U+FFFD with `valid` false and `length` covering its maximal subpart (at least 1).
struct Decoded {
  char32_t cp = 0;
  uint32_t length = 0;
  bool valid = true;
};

// Decodes the character that starts at `offset`.
Decoded decode(std::string_view text, uint64_t offset);

// Decodes the character that ends at `offset` (the one before it). Length 0 at the start of the text.
Decoded decode_before(std::string_view text, uint64_t offset);

// Whether the whole text is well-formed UTF-8 (no surrogates, no overlongs, nothing above U+10FFFF).
bool is_valid(std::string_view text);

// Offset of the first byte that is not part of well-formed UTF-8, or text.size() when all of it is.
uint64_t valid_up_to(std::string_view text);

// The text with each maximal invalid subpart replaced by one U+FFFD, as the Unicode standard recommends.
std::string decode_lossy(std::string_view text);

inline bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Whether `offset` lies on a character boundary (0 and size() do).
inline bool is_boundary(std::string_view text, uint64_t offset) {
  if (offset == 0 || offset >= text.size()) return offset <= text.size();
  return !is_continuation(static_cast<unsigned char>(text[offset]));
}

// The greatest character boundary at or before `offset` (clamped to the text's size).
uint64_t floor_boundary(std::string_view text, uint64_t offset);
// The least character boundary at or after `offset` (clamped to the text's size).
uint64_t ceil_boundary(std::string_view text, uint64_t offset);

// Boundary after the character at `offset` / before the character that ends at `offset`.
uint64_t next_boundary(std::string_view text, uint64_t offset);
uint64_t prev_boundary(std::string_view text, uint64_t offset);

// Appends the UTF-8 form of `cp` (U+FFFD for surrogates and values above U+10FFFF).
void append(std::string& out, char32_t cp);
std::string encode(char32_t cp);

// Number of UTF-8 bytes that `cp` takes.
inline uint32_t encoded_length(char32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

}  // namespace base::utf8
