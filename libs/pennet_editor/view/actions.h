// The editor's actions: 64 data-less types in namespace `pennet_editor`, registered with the framework as
// "pennet_editor::Name", and the handlers the page runs for them.
//
// A handler works on the window's Editor inside an update of it, in the bubble phase of dispatch. Those
// declared here are defined in view/actions.cpp; the caret-motion, line-edge, find and quick-open actions
// get their handlers beside the code they drive.
#pragma once

#include "ui/keymap.h"

namespace ui {
class Window;
template <class T>
class Context;
}  // namespace ui

// Every editor action, in the order of the registry.
// clang-format off
#define PENNET_EDITOR_ACTIONS(X)                                                                              \
  X(MoveLeft) X(MoveRight) X(MoveUp) X(MoveDown) X(SelectLeft) X(SelectRight) X(SelectUp) X(SelectDown)        \
  X(WordLeft) X(WordRight) X(SelectWordLeft) X(SelectWordRight) X(LineStart) X(LineEnd) X(SelectLineStart)    \
  X(SelectLineEnd) X(DocStart) X(DocEnd) X(SelectDocStart) X(SelectDocEnd) X(SelectAll) X(Backspace)          \
  X(BackspaceWord) X(BackspaceLine) X(Delete) X(DeleteWord) X(DeleteLine) X(Enter) X(LineBreak) X(Indent)     \
  X(Outdent) X(Undo) X(Redo) X(Copy) X(Cut) X(Paste) X(Bold) X(Italic) X(Link) X(StyleText) X(StyleHeading1)  \
  X(StyleHeading2) X(StyleHeading3) X(BulletList) X(NumberedList) X(TaskList) X(Save) X(NewNote) X(Open)      \
  X(OpenFolder) X(GoBack) X(GoForward) X(ToggleSidebar) X(ShowFiles) X(ShowOutline) X(ToggleFormat)           \
  X(ShowCharacterPalette) X(Find) X(FindNext) X(FindPrevious) X(Dismiss) X(QuickOpen) X(QuickUp) X(QuickDown)
// clang-format on

namespace pennet_editor {

// Each action is a unit type: two values are equal exactly when their types are.
#define PENNET_EDITOR_DECLARE_ACTION(Name)                      \
  struct Name {                                                 \
    friend bool operator==(const Name&, const Name&) = default; \
  };
PENNET_EDITOR_ACTIONS(PENNET_EDITOR_DECLARE_ACTION)
#undef PENNET_EDITOR_DECLARE_ACTION

}  // namespace pennet_editor

namespace pennet_editor::view {

class Editor;
using EditorContext = ui::Context<Editor>;

// Adds the 64 actions to the framework's registry under "pennet_editor::" and the type name. Explicit (a
// static registrar would be dropped by the linker) and idempotent; bind_keys calls it, and so does the
// shell before it builds its menus. A name already taken by another type stops the process.
void register_actions();

// The actions whose handlers view/actions.cpp defines, one `handle` overload each, for the page's
// listeners to call inside an update of the Editor. Every one that edits or moves the caret ends with
// Editor::after_edit. Find, FindNext and FindPrevious get theirs beside the find code they drive,
// QuickUp and QuickDown on the quick-open panel (with state::quick_row).
// The quick-open port of view/services.h shares its name with the QuickOpen action, so the handlers name
// the actions with their namespace.
// clang-format off
#define PENNET_EDITOR_HANDLED_ACTIONS(X)                                                                       \
  X(MoveLeft) X(MoveRight) X(SelectLeft) X(SelectRight) X(WordLeft) X(WordRight) X(SelectWordLeft)            \
  X(SelectWordRight) X(DocStart) X(DocEnd) X(SelectDocStart) X(SelectDocEnd) X(SelectAll) X(Backspace)        \
  X(BackspaceWord) X(Delete) X(DeleteWord) X(Enter) X(LineBreak) X(Indent) X(Outdent) X(Undo) X(Redo)         \
  X(Copy) X(Cut) X(Paste) X(Bold) X(Italic) X(Link) X(StyleText) X(StyleHeading1) X(StyleHeading2)            \
  X(StyleHeading3) X(BulletList) X(NumberedList) X(TaskList) X(Save) X(NewNote) X(Open) X(OpenFolder)         \
  X(GoBack) X(GoForward) X(ToggleSidebar) X(ShowFiles) X(ShowOutline) X(ToggleFormat) X(ShowCharacterPalette) \
  X(QuickOpen) X(Dismiss)
// clang-format on

// The caret's vertical and line-edge motions and the line deletions, defined in view/caret.cpp.
// clang-format off
#define PENNET_EDITOR_CARET_ACTIONS(X)                                                                          \
  X(MoveUp) X(MoveDown) X(SelectUp) X(SelectDown) X(LineStart) X(LineEnd) X(SelectLineStart) X(SelectLineEnd) \
  X(BackspaceLine) X(DeleteLine)
// clang-format on

// Find and its steps, defined in view/overlays/find.cpp.
// clang-format off
#define PENNET_EDITOR_FIND_ACTIONS(X) X(Find) X(FindNext) X(FindPrevious)
// clang-format on

#define PENNET_EDITOR_DECLARE_HANDLER(Name) \
  void handle(Editor& editor, const ::pennet_editor::Name& action, ui::Window& window, EditorContext& cx);
PENNET_EDITOR_HANDLED_ACTIONS(PENNET_EDITOR_DECLARE_HANDLER)
PENNET_EDITOR_CARET_ACTIONS(PENNET_EDITOR_DECLARE_HANDLER)
PENNET_EDITOR_FIND_ACTIONS(PENNET_EDITOR_DECLARE_HANDLER)
#undef PENNET_EDITOR_DECLARE_HANDLER

}  // namespace pennet_editor::view
