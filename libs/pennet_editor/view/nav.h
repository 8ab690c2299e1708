#pragma once
// Navigation between notes: which note a window shows, and when a note counts as blank.
//
// Header only so far: what lives here needs nothing beyond base, so the UI-free modules may use it.

#include <string_view>

#include "base/unicode.h"
#include "base/utf8.h"

namespace pennet_editor::view::nav {

// Whether the note holds nothing but white space and '#': the "# " of a new note is blank, and a blank
// new note is dropped instead of being saved.
inline bool is_blank(std::string_view text) {
  for (uint64_t i = 0; i < text.size();) {
    const auto d = base::utf8::decode(text, i);
    if (d.cp != '#' && !base::unicode::is_white_space(d.cp)) return false;
    i += d.length;
  }
  return true;
}

}  // namespace pennet_editor::view::nav
