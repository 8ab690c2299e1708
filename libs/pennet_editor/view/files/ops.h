// The sidebar's file operations on a note row: the row menu, the inline rename, duplicating, copying a
// relative link, revealing in the file manager, moving to the Trash, and moves into another folder.
// Everything runs on the UI thread; problems go to the window as Editor::flash messages.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/input.h"
#include "pennet_editor/view.h"
#include "pennet_editor/view/files.h"
#include "pennet_editor/view/overlays/menu.h"
#include "ui/window.h"

namespace pennet_editor::view::files {

// Test seam, an App global: called between the check that a name is free and the change that takes it
// (rename, move, duplicate), with the path about to be taken.
struct Seams {
  std::function<void(const std::string& target)> before_change;
};

// Runs the test seam before a name is taken, when one is set.
void before_change(ui::App& app, const std::string& target);

// What a prompt's rule does with the chosen path, on the editor that asked, in its window.
using PromptRule = std::function<void(Editor&, const std::string& chosen, ui::Window&, EditorContext&)>;
// Asks for one path with the desktop's prompt (folders only when `folders`, else files only) with this
// button text, starting in the editor's folder (else the notes folder), and hands the first chosen path to
// `rule`. A failed or cancelled prompt, an empty answer or an editor gone by then does nothing.
void ask_path(const Editor& editor, bool folders, std::string button, ui::Window& window, EditorContext& cx,
              PromptRule rule);

// The row menu's label for revealing a file: the file manager's name on this platform.
std::string_view reveal_label();
// The right press on a note row: the row menu at the pointer, 220 px wide.
void row_menu(const std::string& note, const std::string& title, Editor& editor, ui::Window& window, EditorContext& cx);
// The rename field's events: Enter or the loss of focus applies the rename.
void rename_events(Editor& editor, const kit::InputEvent& event, ui::Window& window, EditorContext& cx);
// Copies the note beside itself as "{stem} copy.md" (then "-2", "-3", …), unopened.
void duplicate(const std::string& note, Editor& editor, EditorContext& cx);
// The title as Markdown link text: backslashes and brackets escaped.
std::string link_text(std::string_view title);
// Puts "[title](relative link)" on the clipboard, relative to the open note's folder, else the sidebar's.
void copy_link(const std::string& note, const std::string& title, Editor& editor, EditorContext& cx);
void reveal(const std::string& note, EditorContext& cx);
// Moves the note to the Trash; every window on it saves first and lets go of it after.
void trash(const std::string& note, Editor& editor, ui::Window& window, EditorContext& cx);
// The row menu's "Move to folder…": asks for the folder, then moves the note into it.
void move_to_folder(const std::string& note, Editor& editor, ui::Window& window, EditorContext& cx);

// What is drawn under the pointer while a note row is dragged: the note's title in a small raised label.
struct DragGhost {
  std::string label;
  ui::AnyElement render(const Tokens& tokens) const;
};
// Drops of a dragged note: on a folder row it moves into that folder and the drop goes no further; on the
// Files area (around the rows) into the folder the sidebar shows.
void drop_on_folder(const std::string& folder_path, const DraggedItem& item, Editor& editor, ui::Window& window,
                    EditorContext& cx);
void drop_on_list(const std::string& shown, const DraggedItem& item, Editor& editor, ui::Window& window,
                  EditorContext& cx);
// The drag preview of a note row: a ghost holding the title the row shows.
ui::Window::ElementFn start_drag(const std::string& title, ui::Point pointer, ui::Window& window);

}  // namespace pennet_editor::view::files
