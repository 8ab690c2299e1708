// The sidebar: its Files tab (the window's folder as a tree of notes, listed and re-read on the background
// executor) and Outline tab (the note's headings), and opening a note from it. Installed as the editor
// view's Sidebar port (view/services.h); log target pennet_editor::view::files.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/error.h"
#include "pennet_doc/file.h"
#include "pennet_doc/tree.h"
#include "pennet_editor/view.h"
#include "pennet_editor/view/services.h"
#include "ui/element.h"

namespace pennet_editor::view::files {

// What the sidebar reads from disk, on the background executor. Tests hold a job back through these.
struct Disk {
  std::function<base::Result<pennet_doc::Tree>(const std::string& folder, const pennet_doc::Tree* previous)> scan =
      [](const std::string& folder, const pennet_doc::Tree* previous) {
        return pennet_doc::tree::scan(folder, previous);
      };
  std::function<base::Result<pennet_doc::file::Note>(const std::string& path)> read = [](const std::string& path) {
    return pennet_doc::file::read(path);
  };
};

// The drag payload of a note row: the note and the title its row shows.
struct DraggedItem {
  std::string path;
  std::string title;
};

// The Sidebar port as the application installs it.
std::shared_ptr<Sidebar> make_sidebar(Disk disk = {});

// ---- Listing (view/files/listing.cpp)

// Starts a scan of the shown folder unless one runs; its result is taken on the UI thread.
void rescan(Editor& editor, EditorContext& cx, const Disk& disk);
// A finished scan of `scanned`: dropped when the sidebar shows another folder by now, else it replaces the
// listing (an unchanged tree changes nothing and asks for no frame).
void take_scan(Editor& editor, const std::string& scanned, base::Result<pennet_doc::Tree> result, EditorContext& cx);

// ---- Rows of the Files tab (view/files/rows.cpp)

// The title a note row shows: its heading, else its name without the extension, else its name.
std::string shown_title(const pennet_doc::tree::Line& line);
// The muted line under a note's title.
std::string meta_line(const pennet_doc::tree::Line& line, bool changed, const base::Clock& clock);
// The list item at `index`; an empty element past the rows or without a folder.
ui::AnyElement render_tree(Editor& editor, size_t index, const Tokens& tokens, EditorContext& cx);

// ---- The sidebar column (view/files/sidebar.cpp)

ui::AnyElement render_sidebar(Editor& editor, ui::Window& window, EditorContext& cx, const Tokens& tokens);
// The outline's current heading: the last one starting at or before the top row of the page.
std::optional<size_t> current_heading(const Editor& editor, const std::vector<pennet_doc::OutlineItem>& headings);

// ---- Opening notes (view/files/open.cpp)

// The click on a row: a folder expands or collapses, a note opens (a double click then renames it).
void tree_row(const std::string& path, bool folder, int click_count, Editor& editor, ui::Window& window,
              EditorContext& cx);
// Starts loading a note into the window and returns at once. Of overlapping loads only the newest is
// applied: a failed read becomes the window's Problem notice and changes nothing else; the note shown
// already only takes the pending jump; an untitled note with writing that has nowhere to go keeps its
// window and the note opens in a new one; otherwise the window leaves its note for this one, its
// folders expanded and its row shown in the Files tab.
void open_file(Editor& editor, const std::string& path, ui::Window& window, EditorContext& cx, const Disk& disk);

}  // namespace pennet_editor::view::files
