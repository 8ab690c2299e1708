// Names and paths as the view shows or follows them: a note's file name and stem, the window title, and the
// file a model link names (view/paths.cpp).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pennet_editor::view {

// The file name of the path (lossy UTF-8) when its last component is a normal name, else "Pennet".
std::string window_title(const std::optional<std::string>& path);
// The path's last component as UTF-8 (invalid bytes replaced) when it is a plain name: not the root, "."
// or "..".
std::optional<std::string> plain_name(std::string_view path);
// plain_name without its extension: the part before the last dot, unless that dot is the first character.
std::optional<std::string> name_stem(std::string_view path);
// The model path of an image link in the note at `note_path`: relative links are taken from the note's
// folder; a query or fragment is no part of the file name.
std::string model_path(std::string_view link, const std::optional<std::string>& note_path);

// The folder holding the path, when the path has one (a lone name has none).
std::optional<std::string> folder_of(std::string_view path);

}  // namespace pennet_editor::view
