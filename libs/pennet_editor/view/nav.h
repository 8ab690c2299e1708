#pragma once
// Navigation between notes: when a note counts as blank, and which notes of a folder changed since the
// user last had them open (the sidebar's marks, recomputed when a window enters or leaves a note).
//
// What is here needs nothing of the UI: the files of the live windows are passed in by the caller.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>

#include "base/unicode.h"
#include "base/utf8.h"
#include "pennet_doc/tree.h"
#include "pennet_editor/session.h"

namespace pennet_editor::view {

namespace nav {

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

}  // namespace nav

// Adds to `result` every note under `nodes` (depth first) whose file changed since it was last seen,
// leaving out `current` (the asking window's note) and the notes shown in live windows (`open_files`).
void changed_in_tree(std::span<const pennet_doc::Node> nodes, const std::optional<std::string_view>& current,
                     const Session& session, std::span<const std::string> open_files,
                     std::unordered_set<std::string>& result);

}  // namespace pennet_editor::view
