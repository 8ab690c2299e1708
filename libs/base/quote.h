// A text shown on one line for tools and test messages.
#pragma once

#include <string>
#include <string_view>

namespace base {

// The text in double quotes, with line feeds, carriage returns, tabs, quotes and backslashes escaped as in
// C and other control characters as \xNN; everything else, UTF-8 included, is kept as it is.
std::string quoted(std::string_view text);

}  // namespace base
