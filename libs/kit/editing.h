// Text rules of the single-line input, free of any window: steps by grapheme and word, the word under a
// position, line breaks folded into spaces.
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

}  // namespace kit::editing
