#pragma once
// UTF-16 positions, as the platform's text-input interface counts them, converted to and from byte offsets
// of UTF-8 text. A position that falls inside a character rounds forward, past that character, in both
// directions, so no answer ever lies inside one.

#include <cstdint>
#include <string_view>

namespace base::utf16 {

// The byte offset of the first character whose start, counted in UTF-16 code units, is at or after `units`;
// the text's length when there is none. A position between the two units of a character above U+FFFF gives
// the byte after that character.
std::uint64_t to_utf8(std::string_view text, std::uint64_t units);

// The UTF-16 code units of the characters before a byte offset (clamped to the text): a character of four
// UTF-8 bytes counts two, every other one. An offset inside a character counts that whole character.
std::uint64_t from_utf8(std::string_view text, std::uint64_t offset);

}  // namespace base::utf16
