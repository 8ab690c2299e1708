// Text rules of the single-line input, free of any window: steps by grapheme and word, the word under a
// position, line breaks folded into spaces, and UTF-16 positions for the text-input interface.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace kit::editing {

// The text on one line: "\r\n", "\r", "\n", U+2028 and U+2029 each become one space.
std::string single_line(std::string_view text);

// The grapheme boundary after / before `offset`.
uint64_t next_char(std::string_view text, uint64_t offset);
uint64_t prev_char(std::string_view text, uint64_t offset);

// Word motion over the text's word segments: forward stops at the end of the first segment that ends after
// `offset` and holds a letter or digit; backward at the start of the first such segment that starts before
// it. Without one, the end / start of the text.
uint64_t next_word(std::string_view text, uint64_t offset);
uint64_t prev_word(std::string_view text, uint64_t offset);

// The word segment holding `offset` (the last one at the end of the text); empty text gives (0, 0).
std::pair<uint64_t, uint64_t> word_at(std::string_view text, uint64_t offset);

// UTF-16 code units before a byte offset (clamped to the text, moved back to a character boundary).
uint64_t to_utf16(std::string_view text, uint64_t offset);
// The byte offset of the first character starting at or after a UTF-16 position: a position inside a
// surrogate pair lands after the pair, one past the end at the end.
uint64_t from_utf16(std::string_view text, uint64_t units);

}  // namespace kit::editing
