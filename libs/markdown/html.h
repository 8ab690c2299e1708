#pragma once
// HTML rendering of a note's events, written for the conformance tests and the md-html tool; the editor
// does not render HTML.

#include <string>
#include <string_view>

namespace markdown {

std::string render_html(std::string_view text);

}  // namespace markdown
