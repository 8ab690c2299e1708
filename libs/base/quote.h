// A text shown on one line for tools and test messages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace base {

// How quoted() writes the other control characters: C's `\x1b`, or `\u{1b}` as the theme's messages write
// them, which also escapes DEL.
enum class ControlEscape : std::uint8_t { Hex, Braced };

// The text in double quotes, with line feeds, carriage returns, tabs, quotes and backslashes escaped as in
// C and other control characters as `controls` says; everything else, UTF-8 included, is kept as it is.
std::string quoted(std::string_view text, ControlEscape controls = ControlEscape::Hex);

}  // namespace base
