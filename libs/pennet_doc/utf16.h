#pragma once
// UTF-16 offsets, as the platform's text-input interface counts them, converted to byte offsets of a note.

#include <cstdint>
#include <string_view>

namespace pennet_doc::utf16 {

// The byte offset of the first character whose start, counted in UTF-16 code units, is at or after `offset`;
// the text's length when there is none. Never inside a character: an offset between the two units of a
// character above U+FFFF gives the byte after that character.
std::uint64_t to_utf8(std::string_view text, std::uint64_t offset);

}  // namespace pennet_doc::utf16
