#pragma once
// Navigation between notes: which window a note or folder opens in (a window already showing it comes to
// the front, a window whose sidebar folder holds the note takes it over, else a new window opens), the
// windows of the last session, when a note counts as blank, and which notes of a folder changed since the
// user last had them open (the sidebar's marks, recomputed when a window enters a note).
//
// Log target pennet_editor::view::nav. Everything runs on the UI thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/unicode.h"
#include "base/utf8.h"
#include "pennet_doc/tree.h"
#include "pennet_editor/session.h"
#include "ui/entity.h"

namespace ui {
class App;
class Window;
}  // namespace ui

namespace pennet_editor::view {

class Editor;

namespace nav {

// The App's windows whose root view is an Editor, in the App's order.
std::vector<std::pair<ui::Window*, ui::Entity<Editor>>> editor_windows(ui::App& app);

// A note or a folder given by any path: a folder opens with open_folder, anything else with open_file.
void open_path(const std::string& path, ui::App& app);
// The window whose sidebar shows the folder comes to the front; else a new window on the folder's note.
void open_folder(const std::string& folder, ui::App& app);
// The window showing the note comes to the front (and jumps, with an offset); else the first window whose
// sidebar folder holds the note shows it; else a new window opens on it.
void open_file(const std::string& note, std::optional<uint64_t> jump, ui::App& app);
// Opens a window on the note (read here) and the folder, shown, focused and in front. Without a readable
// note it shows a new untitled note in the folder, and without a folder either nothing opens (nullptr).
// A note that cannot be read is logged as "could not open {}: {}".
ui::Window* open_window(const std::optional<std::string>& folder, const std::optional<std::string>& note,
                        std::optional<bool> sidebar, std::optional<uint64_t> jump, ui::App& app);
// Opens the notes folder, made first when missing.
void open_notes(ui::App& app);
// Reopens the windows of the last session, in its order; the number of windows opened.
size_t restore(ui::App& app);
// The note a window on the folder shows first: the last one opened there, else the folder's first note.
std::optional<std::string> file_for_folder(const std::string& folder, ui::App& app);
// The first note of the folder's tree: top-level notes first, then each folder depth first, in the
// tree's order. None when there is none or the folder cannot be scanned.
std::optional<std::string> first_document(const std::string& folder);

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
